// The scene factory of the program: the front end's scenes and the stage
// (scene 6), installed at the end of start-up, when fonts, pictures and the
// start-stage flags exist. It also owns the live records of the play that
// the front end and the stage share.
#pragma once
#include <string>
#include <vector>

struct FrontProjectSettings;
class ProgressData;
class ReplaySession;
class RankingFile;
struct ReplayListEntry;

class SystemData;
class WorldMapData;

void InstallSceneFactory();

// What the progress record, the replays and the ranking lists read of the
// loaded project (the front end's project settings).
FrontProjectSettings ProjectSettingsOf(const SystemData& sys, const WorldMapData& map);

// The live records: the game in progress, the current and previous plays'
// replays, the ranking lists of the stage shown or played, and the replay
// list the stage's playback moves through.
ProgressData& LiveProgress();
ReplaySession& LiveReplays();
RankingFile& LiveRanking();
std::vector<ReplayListEntry>& LiveReplayList();

// Reads a replay file into the current play's record, the working and
// as-loaded stage records and the live progress; the stage file becomes the
// replay's path. False (nothing changed, one report line) when it cannot be
// read.
bool LoadLiveReplay(const std::string& path);
// The stage the free play or the start stage plays again (and, in replay
// playback, the replay the stage moves on to).
std::string& LiveStartStagePath();
// True once a stage read filled the as-loaded stage record (a restart
// restores the stage from it).
bool LoadedStageValid();
void SetLoadedStageValid(bool valid);

// The ranking name entry of a stage end: edits name in the main window's
// dialog (the window thread) and waits for it. 1 when confirmed.
int EditStageRankingName(std::string& name);
