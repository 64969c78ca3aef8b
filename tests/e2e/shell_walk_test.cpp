// Whole-program runs of the demo on the shell's close path and the stage
// lists, headless with scripted keys: Escape while a flow's message holds the
// game asks the quit question once; Yes ends the run in order from inside
// the wait (the closing saves are made), No keeps the wait, whose F1 still
// saves the current play and whose key still ends it. A challenge stage
// whose file cannot be read buzzes, names the file in an error box and
// leaves the list as it was, from which the next stage starts. A message
// wait is traced for its own frames only, also when the stage starts again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "platform/text.h"
#include "project/user_options.h"
#include "tests/support/player_runs.h"
#include "tests/support/shell_process.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using shelltest::ProcessResult;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

// From the title (rows: new game, continue, challenge, free play, ...) into
// the free list, then its third entry, Stage01 (the demo's five stage files
// in the order of their case-folded names: c01-1, c02-1, Stage01, ...). Its
// set-up is on frame 161; after its start captions two steps right bring
// the hero near the guide, whose message opens on frame 440 and holds the
// game until a fresh press of button 1.
const char* const kToTheGuide =
    "60 DOWN\n61\n62 DOWN\n63\n64 DOWN\n65\n66 Z\n67\n"
    "140 DOWN\n141\n142 DOWN\n143\n150 Z\n151\n"
    "440 RIGHT\n442\n";
constexpr int kMessageOpens = 440;

std::vector<std::string> LinesOf(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// The sound numbers the log holds for frames from..to.
std::vector<int> SoundsIn(const fs::path& log, long long from, long long to) {
  std::vector<int> out;
  std::ifstream in(log);
  long long frame = 0;
  int sound = 0;
  while (in >> frame >> sound)
    if (frame >= from && frame <= to) out.push_back(sound);
  return out;
}

// A headless, unpaced run of the demo at root with the keys, its trace,
// sound log and stage trace; the quit question answered as `answer`.
e2e::Run PlayerRun(const fs::path& root, const std::string& keys, int frames, const std::string& answer,
                      const std::string& uiScript = "") {
  testkit::WriteText(root / "keys.txt", keys);
  testkit::WriteText(root / "ui.txt", uiScript);
  return {{kPlayer, "-C", root.string(), "--headless", "--unpaced", "--frames", std::to_string(frames), "--keys",
           (root / "keys.txt").string(), "--trace", (root / "trace.txt").string()},
          {e2e::RuntimeEnv(root), "MORVANE_HEADLESS_ANSWERS=" + answer,
           "MORVANE_SOUND_LOG=" + (root / "sounds.txt").string(),
           "MORVANE_STAGE_TRACE=" + (root / "stage.txt").string(), "MORVANE_UI_SCRIPT=" + (root / "ui.txt").string()},
          300000};
}

// The trace's quit lines, and the run frames of the frames of play just
// before and just after the question (0 when there is none).
struct QuitInTrace {
  std::vector<std::string> lines;
  long long playBefore = 0, playAfter = 0;
};
QuitInTrace QuitOf(const fs::path& trace) {
  QuitInTrace q;
  for (const auto& l : LinesOf(trace)) {
    if (l.rfind("quit-", 0) == 0) {
      q.lines.push_back(l);
    } else if (l.rfind("play ", 0) == 0) {
      const long long frame = std::atoll(l.c_str() + l.find("frame=") + 6);
      if (q.lines.empty()) q.playBefore = frame;
      else if (q.playAfter == 0) q.playAfter = frame;
    }
  }
  return q;
}

}  // namespace

// Escape while the guide's message holds a free play (in a window, outside a
// test play: the question is asked). No frame of play runs between the
// message opening and the question either way.
//  Yes: the wait ends with the game thread, not by its key (no sound 13);
//  the run ends at once, in order: the free list's choice is saved at the
//  end and no worker is left running.
//  No: one question only; the wait goes on, F1 in it saves the current play
//  through the replay-save question, and a fresh press of button 1 ends it
//  (sound 13); the run then plays on to its frame limit.
TEST(ShellWalk, EscapeInAMessageWaitAsksOnce) {
  testkit::ScratchDir dir;
  const fs::path yes = dir / "yes", no = dir / "no";
  e2e::CopyDemo(yes);
  e2e::CopyDemo(no);
  // Replays allowed in every stage, so that F1 asks how to save.
  std::string ini;
  for (const auto& l : LinesOf(e2e::DemoMaster() / "System.ini"))
    if (l.rfind("Exit", 0) != 0) ini += l + "\n";
  ini += "Replay_On=2\nExit\n";
  e2e::ReplaceFile(no / "System.ini", std::vector<std::uint8_t>(ini.begin(), ini.end()));
  const std::string keys = std::string(kToTheGuide) + "520 ESCAPE\n521\n";
  const auto results = e2e::RunAll(
      {PlayerRun(yes, keys, 5000, "yes"),
       PlayerRun(no, keys + "600 F1\n601\n700 Z\n701\n", 800, "no", "105 click 1002\n")},
      2);
  e2e::ExpectCleanRun(yes, results[0]);
  e2e::ExpectCleanRun(no, results[1]);

  EXPECT_EQ(SoundsIn(yes / "sounds.txt", kMessageOpens, kMessageOpens), std::vector<int>{12}) << "no message";
  EXPECT_EQ(SoundsIn(no / "sounds.txt", kMessageOpens, kMessageOpens), std::vector<int>{12}) << "no message";

  const QuitInTrace y = QuitOf(yes / "trace.txt");
  EXPECT_EQ(y.lines, (std::vector<std::string>{"quit-question", "quit-answer yes"}));
  EXPECT_LT(y.playBefore, kMessageOpens);
  // Nothing after the question but the rest of the frame the wait was part of.
  EXPECT_TRUE(SoundsIn(yes / "sounds.txt", kMessageOpens + 1, 5000).empty());
  const auto yesTrace = LinesOf(yes / "trace.txt");
  const auto asked = std::find(yesTrace.begin(), yesTrace.end(), "quit-answer yes");
  EXPECT_LE(std::count_if(asked, yesTrace.end(), [](const std::string& l) { return l.rfind("play ", 0) == 0; }), 1);
  const auto report = e2e::ReportLinesOf(yes);
  for (const auto& l : report) EXPECT_EQ(l.find("did not stop"), std::string::npos) << l;
  const fs::path previous = platform::WorkRoot();
  platform::SetWorkRoot(yes);
  FreeStageData remembered;
  EXPECT_TRUE(remembered.Load(kFreeStagePath));
  platform::SetWorkRoot(previous);
  EXPECT_EQ(remembered.m_strFileName, "Stage01.levx_001");
  EXPECT_EQ(remembered.m_nCursor, 2);

  const QuitInTrace n = QuitOf(no / "trace.txt");
  EXPECT_EQ(n.lines, (std::vector<std::string>{"quit-question", "quit-answer no"}));
  EXPECT_LT(n.playBefore, kMessageOpens);
  EXPECT_GE(n.playAfter, 700);
  // F1's decide sound, then the message confirmed by its key.
  EXPECT_EQ(SoundsIn(no / "sounds.txt", kMessageOpens + 1, 800), (std::vector<int>{1, 13}));
  std::vector<std::string> replays;
  for (const auto& e : fs::directory_iterator(no / "user_data" / "rcdx"))
    if (e.path().extension() == ".rcdx_992") replays.push_back(e.path().filename().string());
  ASSERT_EQ(replays.size(), 1u);
  // Saved as the play not cleared (button 1002 of the question).
  EXPECT_NE(replays[0].find("_Stage01.rcdx_992"), std::string::npos) << replays[0];
}

