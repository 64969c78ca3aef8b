// The bundled demo project: a small, complete, playable game written with
// the project's own record writers, pictures, sounds and music generated in
// code. Everything is written under the current work root (platform::
// SetWorkRoot); the same run always gives the same bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class ProjectDatabase;
class CommonPaletteData;
class StageRecord;
class SystemData;
class WorldMapData;

namespace demo {

// Writes the whole project: "data\" (database, system data, world map,
// common palette, stages), its factory copy "default\", "bmp\", "wave\",
// "bgm\" and "System.ini". False with a reason when a file could not be
// written.
bool WriteDemoProject(std::string* error);

// --- Numbers shared by the parts ----------------------------------------

// Project sounds (Sound list; 0 none).
enum SoundId : std::int16_t {
  kSoundJump = 1, kSoundShot, kSoundCoin, kSoundDefeat, kSoundDamage, kSoundHeal, kSoundGoal, kSoundTalk,
  kSoundCount  // list length, entry 0 included
};
// Music (Bgm list; 0 none).
enum BgmId : std::int32_t { kBgmTitle = 1, kBgmMap, kBgmField, kBgmForest, kBgmFort, kBgmCount };
// Graphics on the character sheet "bmp\Character1.bmp" (row = number).
enum CharaGraphic : std::int16_t { kGfxHero = 1, kGfxWalker, kGfxHopper, kGfxShooter, kGfxGuide, kCharaGraphicCount };
// Graphics on the block sheet.
enum BlockGraphic : std::int16_t {
  kGfxGround = 1, kGfxGrassTop, kGfxBrick, kGfxPlatform, kGfxSpikes, kGfxStone, kGfxFlagPole, kGfxBush, kGfxCloud,
  kBlockGraphicCount
};
// Graphics on the item sheet.
enum ItemGraphic : std::int16_t { kGfxCoin = 1, kGfxHeart, kGfxGoalFlag, kItemGraphicCount };
// Graphics on the shot sheet.
enum ShotGraphic : std::int16_t { kGfxHeroShot = 1, kGfxEnemyShot, kShotGraphicCount };

// The stage files, in order of the world map.
inline constexpr int kStageCount = 3;
extern const char* const kStageFiles[kStageCount];   // "Stage01.levx" ...
extern const char* const kStageNames[kStageCount];
// The challenge stages, numbered as the challenge selection names them
// ("c01-1.levx" is challenge 1).
inline constexpr int kChallengeCount = 2;
extern const char* const kChallengeFiles[kChallengeCount];
extern const char* const kChallengeNames[kChallengeCount];

// --- The parts, each in its own file ------------------------------------

// demo_database.cpp: the ten lists.
ProjectDatabase MakeDatabase();
// demo_system.cpp: the system data (title, menus, status bar, sounds and
// scene music) and the "System.ini" text.
SystemData MakeSystemData();
std::string MakeSystemIni();
// demo_world_map.cpp: the world map with one point per stage.
WorldMapData MakeWorldMap();
// demo_characters.cpp: the common palette (blocks, characters with their
// flows, items).
CommonPaletteData MakeCommonPalette();
// demo_stages.cpp: the three stages and the challenge stages, placing the
// common palette's entries.
StageRecord MakeStage(int index);
StageRecord MakeChallengeStage(int index);
// demo_pictures.cpp / demo_sounds.cpp / demo_music.cpp: every generated
// media file as (Shift-JIS relative path, bytes).
struct MediaFile {
  std::string path;
  std::vector<std::uint8_t> bytes;
};
std::vector<MediaFile> MakePictures();
std::vector<MediaFile> MakeSounds();
std::vector<MediaFile> MakeMusic();
// The file names of the 18 system sounds and of the project sounds and music.
std::string SystemSoundFile(int n);
std::string SoundFile(int id);
std::string MusicFile(int id);

}  // namespace demo
