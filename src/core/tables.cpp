/*
 * Holds the game's fixed relative paths, addressed by index, and the start-up steps that lay out
 * its folder tree and seed a missing data folder from the default one. Paths are written with
 * backslashes and go through platform::ResolvePath before any use. A path that fails to resolve is
 * skipped when folders are made, and it makes the other two steps give up. CreateDefaultData asks
 * the user before it copies anything. RemoveInterruptedDefaultCopy hands the data path of the game
 * folder to the platform's cleanup and returns its result.
 */
#include "core/tables.h"

#include "core/paths.h"
#include "platform/fs.h"
#include "platform/fs_ops.h"
#include "platform/host.h"

const std::array<std::string, 56> PathTable = {
    "data\\",                                  // 0
    "default\\",                               // 1
    "data\\levx\\",                            // 2
    "data\\levx\\old_ver\\",                   // 3
    "data\\work\\",                            // 4
    "data_backup\\",                           // 5
    "e_data\\",                                // 6
    "e_data\\SheetSize.dat",                   // 7
    "e_data\\EditConfig.dat",                  // 8
    "e_data_backup\\",                         // 9
    "data\\PrjOption.dat",                     // 10
    "default\\PrjOption.dat",                  // 11
    "data\\CommonPalette.cpalx",               // 12
    "default\\CommonPalette.cpalx",            // 13
    "data\\GValInfo.dat",                      // 14
    "default\\GValInfo.dat",                   // 15
    "data\\levx\\Default.levx_***",            // 16
    "default\\levx\\Default.levx_***",         // 17
    "data\\WorldMap.dat",                      // 18
    "default\\WorldMap.dat",                   // 19
    "data\\database\\AnimeSet.dat",            // 20
    "default\\database\\AnimeSet.dat",         // 21
    "data\\database\\Anime.dat",               // 22
    "default\\database\\Anime.dat",            // 23
    "data\\database\\Bmp_CharaExc.dat",        // 24
    "default\\database\\Bmp_CharaExc.dat",     // 25
    "data\\database\\SwordType.dat",           // 26
    "default\\database\\SwordType.dat",        // 27
    "data\\database\\Effect.dat",              // 28
    "default\\database\\Effect.dat",           // 29
    "data\\database\\CharaEffect.dat",         // 30
    "default\\database\\CharaEffect.dat",      // 31
    "data\\database\\ScrEffect.dat",           // 32
    "default\\database\\ScrEffect.dat",        // 33
    "data\\database\\Picture.dat",             // 34
    "default\\database\\Picture.dat",          // 35
    "data\\database\\Sound.dat",               // 36
    "default\\database\\Sound.dat",            // 37
    "data\\database\\Bgm.dat",                 // 38
    "default\\database\\Bgm.dat",              // 39
    "data\\System.dat",                        // 40
    "default\\System.dat",                     // 41
    "data\\levx\\c",                           // 42
    "user_data\\story\\",                      // 43
    "user_data\\challenge\\",                  // 44
    "user_data\\free\\",                       // 45
    "user_data\\rcdx\\",                       // 46
    "user_data\\story\\Story",                 // 47
    "user_data\\challenge\\Challenge.dat",     // 48
    "user_data\\Free.dat",                     // 49
    "user_data\\Replay.dat",                   // 50
    "user_data\\Option.dat",                   // 51
    "user_data\\",                             // 52
    "user_data\\KeyConfig.dat",                // 53
    "user_data\\Boot.dat",                     // 54
    "user_data\\Window.dat",                   // 55
};

const std::array<std::string, 5> FileKindTable = {"cpalx", "levx", "palx", "rcdx", "rkg"};

// The nullptr entry ends the loop in CreateFolderList and must stay last. Each parent is listed
// before its children (bmp before bmp\\back, data before data\\levx before data\\levx\\old_ver),
// so the folders are created in order from the top down.
const char* const FolderList[] = {
    "user_data",   "user_data\\story", "user_data\\challenge", "user_data\\free", "user_data\\rcdx",
    "data",        "data\\database",   "data\\levx",           "data\\levx\\old_ver", "data\\work",
    "data\\palx",  "bmp",              "bmp\\back",            "bmp\\chara_sp",   "bmp\\effect",
    "bmp\\picture", "bmp\\sword",      "bmp\\convert",         "bmp\\plt",        "bmp\\hbt",
    "wave",        "bgm",              nullptr,
};

void CreateFolderList() {
  // A folder that does not resolve is skipped, and the result of CreateFolder is not checked, so
  // one failure does not stop the folders after it.
  for (const char* const* f = FolderList; *f; ++f) {
    if (auto p = platform::ResolvePath(*f)) platform::CreateFolder(*p);
  }
}

bool CreateDefaultData(platform::WindowHandle owner) {
  auto data = platform::ResolvePath(PathTable[0]);
  auto source = platform::ResolvePath(PathTable[1]);
  if (!data || !source) return false;
  // A data folder that already exists is success with no prompt, so this can run at every start.
  if (platform::IsFolder(*data)) return true;
  // With no default folder there is nothing to copy from, so the step fails without asking the
  // user.
  if (!platform::IsFolder(*source)) return false;
  int answer = platform::CurrentHost().MessageBox(
      owner, "データが存在しません！デフォルトデータを作成しますか？\n", "デフォルトデータ作成の確認", platform::MB_YESNO);
  // Any answer other than IDYES, a closed box included, leaves data missing and returns false.
  if (answer != platform::IDYES) return false;
  // Made beside "data" and named so only once whole: a copy that fails, or
  // one cut short by a kill, leaves no half project to be taken for the
  // game's; the next start asks again.
  return platform::CopyTreeAsNew(*source, *data);
}

std::optional<std::string> RemoveInterruptedDefaultCopy() {
  // The copy is made only while "data" is missing, so under that name as
  // written; the game folder is where it was made.
  const auto root = platform::ResolvePath(".");
  // If the game folder itself does not resolve, there is nothing to clean up and no result to
  // return.
  if (!root) return std::nullopt;
  return platform::RemoveInterruptedCopy(*root / "data");
}
