/*
 * Tests the replay module: run-length key recording and playback, replay files in current and
 * older layouts, names for saved replays, and the rules for automatic and key-triggered saves.
 * Most tests work in a ScratchDir where user_data/rcdx is created first. The code under test takes
 * backslash-separated Shift JIS paths, which are resolved against that directory. ToyPlay, a small
 * deterministic game, is driven by scripted keys while it is recorded and again from the loaded
 * file. The hash of its state after each frame must match between the two runs.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "core/record.h"
#include "platform/fs.h"
#include "platform/text.h"
#include "progress/replay.h"
#include "tests/support/frontend_kit.h"
#include "tests/support/testkit.h"

using namespace testkit;
namespace fs = std::filesystem;

namespace {

// Creates the replay folder inside the scratch directory; tests that save or load replays call
// this first, since files go to user_data/rcdx there.
void MakeReplayFolder(const ScratchDir& dir) { fs::create_directories(dir / "user_data/rcdx"); }

// The replay files in the folder, as the player names them.
std::vector<std::string> SavedReplays(const ScratchDir& dir) {
  std::vector<std::string> names;
  // Each real UTF-8 file name is turned back into the backslash-separated Shift JIS form that
  // LoadReplayFile takes, so the results can be passed straight to it.
  for (const auto& e : fs::directory_iterator(dir / "user_data/rcdx"))
    names.push_back("user_data\\rcdx\\" + platform::Utf8ToSjis(e.path().filename().string()));
  // Sorted because directory_iterator gives no fixed order, and callers pick names out of this
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

// Maps a player-style Shift JIS path to its real path under the scratch directory; the result is
// dereferenced unchecked, so the name must resolve.
fs::path Real(const std::string& sjis) { return *platform::ResolvePath(sjis, platform::PathOrigin::User); }

// A miniature play: the state moves with the keys and draws from a random
// generator seeded with the stage's seed; a message with choices opens at
// frame 300 and the choice changes the state.
struct ToyPlay {
  // Generator state; Seed overwrites it, so two plays with the same seed draw the same numbers.
  std::uint32_t rng = 1;
  std::int32_t x = 0, y = 0, score = 0;
  std::uint32_t Rand() {
    // Linear congruential step: every call advances the state, so recording and playback must draw
    // the same number of times per frame.
    rng = rng * 1103515245u + 12345u;
    // Keeps bits 16 to 30 of the state, a value from 0 to 32767.
    return (rng >> 16) & 0x7FFF;
  }
  void Seed(std::int32_t s) { rng = static_cast<std::uint32_t>(s); }
  // Bit 1 of keys[0] moves left and bit 2 moves right by 2; a value of 3 does both and leaves x
  // unchanged.
  void Step(const std::int16_t keys[2]) {
    if (keys[0] & 1) x -= 2;
    if (keys[0] & 2) x += 2;
    // Draws only while bit 1 of keys[1] is set, so the button sequence decides how far the
    // generator runs.
    if (keys[1] & 1) y += static_cast<std::int32_t>(Rand() % 5);
    // Draws once every step whatever the keys, adding 0 to 2 to the score.
    score += static_cast<std::int32_t>(Rand() % 3);
  }
  // A choice of 2 adds 2000, so a wrong or missing choice shows in every hash from frame 300 on.
  void Choose(std::int32_t choice) { score += 1000 * choice; }
  // Folds x, y, score and the generator state into one 64-bit value by xor and multiply, so drift
  // in any of them changes that frame's hash.
  std::uint64_t Hash() const {
    std::uint64_t h = 1469598103934665603ull;
    for (std::uint64_t v : {std::uint64_t(std::uint32_t(x)), std::uint64_t(std::uint32_t(y)),
                            std::uint64_t(std::uint32_t(score)), std::uint64_t(rng)}) {
      h = (h ^ v) * 1099511628211ull;
    }
    return h;
  }
};

// Scripted keys for frame k: direction and buttons change every few frames.
void ScriptedKeys(int k, std::int16_t keys[2]) {
  // Direction cycles 0 to 3, changing every 37 frames: frames 0 to 36 give 0, frames 37 to 73 give
  // 1, frames 74 to 110 give 2.
  keys[0] = static_cast<std::int16_t>((k / 37) % 4);
  // Button 1 is held for 11 of every 33 frames: held in frames 0 to 10 and 33 to 43, released in
  // 11 to 32.
  keys[1] = static_cast<std::int16_t>((k / 11) % 3 == 0 ? 1 : 0);
}

// Plays 600 frames live, recording into the session's current play.
std::vector<std::uint64_t> RecordPlay(ReplaySession& session, std::int32_t seed, std::int32_t choice) {
  ProgressData live;
  // Starts a new current play with this seed; the play recorded before it becomes Previous(),
  // which PlaybackReproducesThePlay checks.
  session.BeginRecording(live, seed);
  ToyPlay play;
  play.Seed(seed);
  std::vector<std::uint64_t> hashes;
  for (int k = 0; k < 600; ++k) {
    std::int16_t keys[2];
    ScriptedKeys(k, keys);
    // The frame is recorded before the toy play steps, as PlayBack reads a frame and then steps.
    session.Current().record.RecordFrame(keys);
    play.Step(keys);
    // The choice is pushed after frame 300's step, at the same point where PlayBack pops it, so
    // both runs apply it at the same moment.
    if (k == 300) {
      session.Current().record.PushValue(choice);
      play.Choose(choice);
    }
    hashes.push_back(play.Hash());
  }
  // Marks the play cleared, so rules that save only cleared plays also take it.
  session.Current().record.m_nCleared = 1;
  return hashes;
}

// Plays a loaded replay back the way playback mode runs it.
std::vector<std::uint64_t> PlayBack(ReplayRecord& rec, int* framesOut = nullptr) {
  ToyPlay play;
  // The seed comes from the loaded record, so a wrong seed in the file breaks every hash.
  play.Seed(rec.m_nSeed);
  std::vector<std::uint64_t> hashes;
  std::int16_t keys[2];
  int frames = 0;
  // PlayFrame returns 0 while frames remain and 1 once they are used up.
  while (rec.PlayFrame(keys) == 0) {
    play.Step(keys);
    // frames counts the steps already taken, so the choice is applied after the 301st frame's
    // step, as RecordPlay does at k == 300.
    if (frames == 300) play.Choose(rec.PopValue());
    hashes.push_back(play.Hash());
    ++frames;
  }
  if (framesOut) *framesOut = frames;
  return hashes;
}

// Under this context every recorded play that has frames is saved automatically; AutoSaveRules
// changes one field per case from here.
AutoSaveContext SaveEveryPlay() {
  AutoSaveContext ctx;
  ctx.projectRecording = 1;
  ctx.stageAllowsReplay = 1;
  // Option 2 saves any play; the AutoSaveRules cases show that 1 saves cleared plays only and 0
  // saves none.
  ctx.userAutoSave = 2;
  ctx.stagePath = "data\\levx\\Stage01.levx_992";
  // Reports 2^32 bytes free, well above kReplayMinFreeBytes, so the space check passes.
  ctx.freeBytes = [] { return std::uint64_t(1) << 32; };
  return ctx;
}

}  // namespace

// Directions and buttons are stored as separate run-length lists, and each list gets a new entry
// only when its value changes.
TEST(Replay, RunLengthRecordingAndPlayback) {
  ReplayRecord r;
  std::int16_t k[2];
  EXPECT_EQ(r.PlayFrame(k), 1);  // 0 frames: the end at once
  const std::int16_t frames[][2] = {{0, 0}, {0, 2}, {1, 2}, {1, 2}, {1, 0}};
  for (const auto& f : frames) r.RecordFrame(f);
  // Directions 0,0,1,1,1 give values {0,1} with runs {2,3}; buttons 0,2,2,2,0 give runs {1,3,1}.
  EXPECT_EQ(std::vector<std::int16_t>(r.m_vecDirValues.begin(), r.m_vecDirValues.end()), (std::vector<std::int16_t>{0, 1}));
  EXPECT_EQ(std::vector<std::int32_t>(r.m_vecDirRuns.begin(), r.m_vecDirRuns.end()), (std::vector<std::int32_t>{2, 3}));
  EXPECT_EQ(std::vector<std::int32_t>(r.m_vecButtonRuns.begin(), r.m_vecButtonRuns.end()),
            (std::vector<std::int32_t>{1, 3, 1}));
  for (const auto& f : frames) {
    ASSERT_EQ(r.PlayFrame(k), 0);
    EXPECT_EQ(k[0], f[0]);
    EXPECT_EQ(k[1], f[1]);
  }
  EXPECT_EQ(r.PlayFrame(k), 1);

  ReplayRecord still;
  const std::int16_t same[2] = {4, 8};
  // 250 identical frames stay a single run of 250 in both lists.
  for (int i = 0; i < 250; ++i) still.RecordFrame(same);
  EXPECT_EQ(still.m_vecDirValues.Count(), 1);
  EXPECT_EQ(still.m_vecDirRuns.At(0), 250);
  EXPECT_EQ(still.m_vecButtonRuns.At(0), 250);

  // Choices come back first in, first out.
  r.PushValue(3);
  r.PushValue(1);
  EXPECT_EQ(r.PopValue(), 3);
  EXPECT_EQ(r.PopValue(), 1);
  EXPECT_EQ(r.PopValue(), 0);  // used up
}

// A hand-built fixture loads into the record, the stage stub and the progress snapshot, and saving
// that data again writes the same bytes.
TEST(Replay, HandBuiltFixtureLoadsAndWritesBack) {
  ScratchDir dir;
  MakeReplayFolder(dir);
  ScopedProjectSettings project;
  Fixture fx = ReplayFixture();
  WriteFile(dir / "user_data/rcdx/a.rcdx_992", fx.bytes);
  ReplayRecord r;
  StubStagePart stage;
  ProgressData progress;
  ASSERT_TRUE(LoadReplayFile("user_data\\rcdx\\a.rcdx_992", r, stage, progress));
  EXPECT_EQ(stage.blocks, (std::vector<std::int32_t>{10, 20}));
  EXPECT_EQ(r.m_nSeed, 77);
  EXPECT_EQ(r.m_nCleared, 1);
  EXPECT_EQ(progress.m_strRankingName, "abc");
  std::int16_t k[2];
  std::vector<std::pair<int, int>> frames;
  while (r.PlayFrame(k) == 0) frames.emplace_back(k[0], k[1]);
  EXPECT_EQ(frames, (std::vector<std::pair<int, int>>{{0, 0}, {0, 2}, {1, 2}, {1, 2}, {1, 0}}));
  EXPECT_EQ(r.PopValue(), 2);

  // Playback has just used up the frames and the choice, so the record is rewound before it is
  // written again.
  r.Rewind();
  ASSERT_TRUE(SaveReplayFile("user_data\\rcdx\\b.rcdx_992", r, stage, progress));
  // Compared as hex text, so a mismatch shows where the layouts differ.
  EXPECT_EQ(Hex(ReadFile(dir / "user_data/rcdx/b.rcdx_992")), Hex(fx.bytes));
  struct stat st{};
  ASSERT_EQ(::stat((dir / "user_data/rcdx/b.rcdx_992").c_str(), &st), 0);
  // The saved replay gets mode 0444, read-only for all.
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  EXPECT_TRUE(platform::IsReadOnly(dir / "user_data/rcdx/b.rcdx_992"));
  // Saving over a read-only replay never happens.
  EXPECT_FALSE(SaveReplayFile("user_data\\rcdx\\b.rcdx_992", r, stage, progress));
}

// Older replays: 172 has no progress snapshot, 930 no cleared flag, 973 no choices.
TEST(Replay, OlderVersions) {
  ScopedProjectSettings project;
  // Each pair of versions sits on the two sides of a layout change: 172/173, 930/931 and 973/974.
  for (int v : {172, 173, 930, 931, 973, 974}) {
    ScratchDir dir;
    MakeReplayFolder(dir);
    ByteBuilder b;
    // Bytes laid out by hand for version v: the cleared flag exists from 931, choices from 974 and
    // the snapshot from 173, with three frames of keys.
    b.I32(v).Str("stage").I32(0).I32(123456789);
    b.I32(v >= 931 ? 2 : 1).I32(55);
    if (v >= 931) b.I32(1);
    b.I32(0);
    b.I32(1).I16(2).I32(1).I16(0);
    if (v >= 974) b.I32(1).I32(4);
    b.I32(1).I32(3).I32(1).I32(3);
    if (v >= 173) {
      ProgressData snap;
      snap.m_nScore = 31;
      auto file = RecordFile::ForWriting("x");
      std::int32_t saved = g_nDataVersion;
      // Switching the global data version writes the snapshot in v's layout; it is restored right
      // after, so later code uses the current layout.
      g_nDataVersion = v;
      snap.Write(*file);
      g_nDataVersion = saved;
      b.Bytes(file->Bytes());
    }
    WriteFile(dir / "user_data/rcdx/old.rcdx_992", b.Get());

    // The record held another play before: nothing of it survives the load.
    ReplayRecord r;
    // Leftovers from another play; the load must reset them, so versions without a cleared flag or
    // choices read back 0.
    r.PushValue(9);
    r.m_nCleared = 1;
    ProgressData progress;
    progress.m_nScore = 99;
    StubStagePart stage;
    ASSERT_TRUE(LoadReplayFile("user_data\\rcdx\\old.rcdx_992", r, stage, progress)) << v;
    EXPECT_EQ(r.m_nSeed, 55) << v;
    EXPECT_EQ(r.m_nCleared, v >= 931 ? 1 : 0) << v;
    EXPECT_EQ(r.PopValue(), v >= 974 ? 4 : 0) << v;
    EXPECT_EQ(PlayedFrames(r), 3) << v;
    // With no snapshot in the file, the progress record keeps its own score of 99.
    EXPECT_EQ(progress.m_nScore, v >= 173 ? 31 : 99) << v;
  }
}

// A fixed clock that is no valid date and time is ignored: the real one names the replay.
TEST(Replay, MalformedFixedTimeFallsBackToTheClock) {
  ScratchDir dir;
  MakeReplayFolder(dir);
  // Each text fails in one way: 30 February, hour 24, no seconds, a trailing character.
  for (const char* text : {"2009-02-30 21:05:02", "2009-03-15 24:00:00", "2009-03-15 21:05", "2009-03-15 21:05:02x"}) {
    SCOPED_TRACE(text);
    // The clock override is passed through the environment and unset at the end, so later tests
    // read the real clock.
    setenv("MORVANE_TEST_LOCAL_TIME", text, 1);
    ReplayNameInput in;
    std::string name;
    ASSERT_TRUE(MakeReplayFileName(name, "data\\levx\\Stage01.levx_992", 1, in));
    // No name may carry the year of the rejected text.
    EXPECT_EQ(name.find("2009_"), std::string::npos) << name;
  }
  unsetenv("MORVANE_TEST_LOCAL_TIME");
}

TEST(Replay, NamesAndNumbering) {
  ScratchDir dir;
  MakeReplayFolder(dir);
  // Fixes the clock at 2009-03-15 21:05:02, which names render as 2009_0315_210502.
  ScopedLocalTime clock(MakeTime(2009, 3, 15, 21, 5, 2));
  ReplayNameInput in;
  std::string name;
  ASSERT_TRUE(MakeReplayFileName(name, "data\\levx\\Stage01.levx_992", 1, in));
  // Time, then the stage file name without folder or extension, then _CLEAR_ because cleared is 1.
  EXPECT_EQ(name, "user_data\\rcdx\\2009_0315_210502_Stage01_CLEAR_.rcdx_992");
  WriteFile(Real(name), {1});
  ASSERT_TRUE(MakeReplayFileName(name, "data\\levx\\Stage01.levx_992", 1, in));
  // When the name is taken, a counter starting at (2) goes before the extension.
  EXPECT_EQ(name, "user_data\\rcdx\\2009_0315_210502_Stage01_CLEAR_ (2).rcdx_992");
  WriteFile(Real(name), {1});
  ASSERT_TRUE(MakeReplayFileName(name, "data\\levx\\Stage01.levx_992", 1, in));
  EXPECT_EQ(name, "user_data\\rcdx\\2009_0315_210502_Stage01_CLEAR_ (3).rcdx_992");

  // Variable 5 with value 2 appends _c005_2, the variable padded to three digits; not cleared, so
  // there is no _CLEAR_.
  in.varOn = 1;
  in.varVariable = 5;
  in.varValue = 2;
  ASSERT_TRUE(MakeReplayFileName(name, "Stage01.levx_992", 0, in));
  EXPECT_EQ(name, "user_data\\rcdx\\2009_0315_210502_Stage01_c005_2.rcdx_992");

  // An empty stage path yields an empty name, yet the call still succeeds.
  ASSERT_TRUE(MakeReplayFileName(name, "", 0, in));
  EXPECT_EQ(name, "");

  // A title full of what a file name cannot hold stays one legal name in the folder.
  in = ReplayNameInput{};
  // Style 1 names the replay after the stage title instead of the stage file.
  in.nameStyle = 1;
  in.stageTitle = "a/b:c*..";
  ASSERT_TRUE(MakeReplayFileName(name, "Stage01.levx_992", 0, in));
  EXPECT_EQ(name, "user_data\\rcdx\\2009_0315_210502_a_b_c_._.rcdx_992");
  EXPECT_EQ(name.find(".."), std::string::npos);
  // The resolved name must sit in the replay folder itself, not in a parent or a subfolder.
  EXPECT_EQ(Real(name).parent_path(), Real("user_data\\rcdx\\x").parent_path());
}

// Backslash, tab and the characters ?"<>| become underscores. In a run of dots only the first
// survives, and a final dot is replaced: "..\..\evil" gives ".__.__evil".
TEST(Replay, SanitizeTable) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"..\\..\\evil", ".__.__evil"},
      {"q?\"<>|x", "q_____x"},
      {"a/b:c*..", "a_b_c_._"},
      {"tab\there", "tab_here"},
      {"\x83\x5C\x95\x7C", "\x83\x5C\x95\x7C"},  // trail bytes 0x5C and 0x7C stay with their lead byte
      {"end\x83", "end_"},                          // a lone lead byte
      {"dot.", "dot_"},
  };
  for (const auto& c : cases) EXPECT_EQ(SanitizeReplayName(c.in), c.out) << c.in;
}

// A name part over 60 bytes is cut to 60, never inside a double-byte
// character, and only then gets its variation: each variation keeps a name
// of its own.
TEST(Replay, LongNamesAreCutBeforeTheVariation) {
  ScratchDir dir;
  MakeReplayFolder(dir);
  ScopedLocalTime clock(MakeTime(2009, 3, 15, 21, 5, 2));
  std::string pairs;
  // 40 two-byte characters, 80 bytes in all.
  for (int i = 0; i < 40; ++i) pairs += "\x82\xA0";
  const std::string a60(60, 'a'), b60(60, 'b');
  struct Case {
    const char* what;
    int nameStyle;
    std::string source;  // the stage file's name, or the title
    std::string cut;
  } cases[] = {
      {"file name of 70 bytes", 0, a60 + "bbbbbbbbbb", a60},
      {"file name of exactly 60 bytes", 0, b60, b60},
      {"pairs", 0, pairs, pairs.substr(0, 60)},
      {"a pair across byte 60", 0, "x" + pairs, "x" + pairs.substr(0, 58)},
      {"a title", 1, "t" + a60, "t" + a60.substr(1)},
  };
  // With x in front, the pairs start at byte 1, so byte 60 is the trail of pair 30. The cut backs
  // off to 59 bytes: x plus 29 pairs.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReplayNameInput in;
    in.nameStyle = c.nameStyle;
    in.stageTitle = c.source;
    in.varOn = 1;
    in.varVariable = 7;
    // For a title the stage file is just S, so the long part must come from the title.
    const std::string stagePath = "data\\levx\\" + (c.nameStyle ? std::string("S") : c.source) + ".levx_001";
    // Both values share one cut part; each result is written out, so names that clashed would get
    // a counter and fail the comparison.
    for (int value : {1, 2}) {
      in.varValue = value;
      std::string name;
      ASSERT_TRUE(MakeReplayFileName(name, stagePath, 1, in));
      EXPECT_EQ(name, "user_data\\rcdx\\2009_0315_210502_" + c.cut + "_c007_" + std::to_string(value) +
                          "_CLEAR_.rcdx_992");
      WriteFile(Real(name), {1});
    }
  }
}

// Each case records a fresh play, changes one field of the save-every-play context, and expects a
// second AutoSave call to return 0.
TEST(Replay, AutoSaveRules) {
  ScratchDir dir;
  MakeReplayFolder(dir);
  ScopedProjectSettings project;
  StubStagePart stage;
  auto fresh = [](ReplaySession& s, int frames, int cleared) {
    ProgressData live;
    s.BeginRecording(live, 1);
    const std::int16_t k[2] = {0, 0};
    for (int i = 0; i < frames; ++i) s.Current().record.RecordFrame(k);
    s.Current().record.m_nCleared = cleared;
  };
  struct Case {
    const char* what;
    std::function<void(AutoSaveContext&)> change;
    int frames, cleared, result;
  } cases[] = {
      {"every play", [](AutoSaveContext&) {}, 5, 0, 1},
      {"playback", [](AutoSaveContext& c) { c.playback = 1; }, 5, 1, 0},
      {"recording off", [](AutoSaveContext& c) { c.projectRecording = 0; }, 5, 1, 0},
      {"direct start", [](AutoSaveContext& c) { c.startStageDirect = 1; }, 5, 1, 0},
      {"test play", [](AutoSaveContext& c) { c.testPlay = 1; }, 5, 1, 0},
      {"not allowed", [](AutoSaveContext& c) { c.stageAllowsReplay = 0; }, 5, 1, 0},
      {"forced by Replay_On", [](AutoSaveContext& c) { c.stageAllowsReplay = 0; c.replayOnForced = 1; }, 5, 1, 1},
      {"option off", [](AutoSaveContext& c) { c.userAutoSave = 0; }, 5, 1, 0},
      {"cleared only, not cleared", [](AutoSaveContext& c) { c.userAutoSave = 1; }, 5, 0, 0},
      {"cleared only, cleared", [](AutoSaveContext& c) { c.userAutoSave = 1; }, 5, 1, 1},
      {"no frames", [](AutoSaveContext&) {}, 0, 1, 0},
      {"disk full", [](AutoSaveContext& c) { c.freeBytes = [] { return kReplayMinFreeBytes; }; }, 5, 1, 0},
  };
  for (const auto& c : cases) {
    ReplaySession s;
    fresh(s, c.frames, c.cleared);
    AutoSaveContext ctx = SaveEveryPlay();
    c.change(ctx);
    EXPECT_EQ(s.AutoSave(ctx, stage), c.result) << c.what;
    EXPECT_EQ(s.AutoSave(ctx, stage), 0) << c.what << ": once per attempt";
  }
  EXPECT_FALSE(Host().Boxes().empty());  // the disk-full message
}

// F1/F2: which plays may be saved, the refusals the caller buzzes for, and
// the cooldown that lets a held refused key buzz once in 60 calls.
TEST(Replay, SaveKeysRules) {
  // The first BeginRecording's play, previousFrames long, becomes Previous() when the second one
  // starts the current play, currentFrames long.
  auto session = [](int currentFrames, int previousFrames) {
    auto s = std::make_unique<ReplaySession>();
    ProgressData live;
    const std::int16_t k[2] = {0, 0};
    s->BeginRecording(live, 1);
    for (int i = 0; i < previousFrames; ++i) s->Current().record.RecordFrame(k);
    s->BeginRecording(live, 2);
    for (int i = 0; i < currentFrames; ++i) s->Current().record.RecordFrame(k);
    return s;
  };
  // Every permission F1 and F2 saves need; each case switches one off or holds keys.
  ReplayKeysContext allowed;
  allowed.projectRecording = 1;
  allowed.projectKeySave = 1;
  allowed.stageAllowsReplay = 1;
  using A = ReplayKeysResult::Action;
  struct Case {
    const char* what;
    std::function<void(ReplayKeysContext&)> change;
    int currentFrames, previousFrames;
    A action;
    // 0 means the current play (F1) and 1 the previous one (F2).
    int kind;
  } cases[] = {
      {"F1", [](ReplayKeysContext& c) { c.f1Held = 1; }, 5, 5, A::Save, 0},
      {"F2", [](ReplayKeysContext& c) { c.f2Held = 1; }, 5, 5, A::Save, 1},
      {"both: the current play", [](ReplayKeysContext& c) { c.f1Held = c.f2Held = 1; }, 5, 5, A::Save, 0},
      {"no key", [](ReplayKeysContext&) {}, 5, 5, A::None, 0},
      {"playback", [](ReplayKeysContext& c) { c.f1Held = 1; c.playback = 1; }, 5, 5, A::None, 0},
      {"recording off", [](ReplayKeysContext& c) { c.f1Held = 1; c.projectRecording = 0; }, 5, 5, A::None, 0},
      {"keys off", [](ReplayKeysContext& c) { c.f1Held = 1; c.projectKeySave = 0; }, 5, 5, A::None, 0},
      {"stage forbids", [](ReplayKeysContext& c) { c.f1Held = 1; c.stageAllowsReplay = 0; }, 5, 5, A::Refused, 0},
      {"Replay_On=2 allows", [](ReplayKeysContext& c) { c.f1Held = 1; c.stageAllowsReplay = 0; c.replayOnForced = 1; },
       5, 5, A::Save, 0},
      {"empty current play", [](ReplayKeysContext& c) { c.f1Held = 1; }, 0, 5, A::Refused, 0},
      {"no previous play", [](ReplayKeysContext& c) { c.f2Held = 1; }, 5, 0, A::Refused, 1},
  };
  for (const auto& c : cases) {
    auto s = session(c.currentFrames, c.previousFrames);
    ReplayKeysContext ctx = allowed;
    c.change(ctx);
    const ReplayKeysResult r = s->SaveKeys(ctx);
    EXPECT_EQ(r.action, c.action) << c.what;
    // An answer of None carries no kind worth checking.
    if (r.action != A::None) {
      EXPECT_EQ(r.kind, c.kind) << c.what;
    }
  }

  // A held key that is refused buzzes on the first call, then again after 60
  // calls; a permitted one saves at every call, also right after a refusal.
  for (bool permitted : {true, false}) {
    auto s = session(5, 5);
    ReplayKeysContext ctx = allowed;
    ctx.stageAllowsReplay = permitted ? 1 : 0;
    ctx.f1Held = 1;
    std::vector<int> answered;
    // 150 calls with F1 held: a refused key answers only at calls 0, 60 and 120.
    for (int call = 0; call < 150; ++call)
      if (s->SaveKeys(ctx).action != A::None) answered.push_back(call);
    if (permitted)
      EXPECT_EQ(answered.size(), 150u);
    else
      EXPECT_EQ(answered, (std::vector<int>{0, 60, 120}));
  }
  // The current play has frames but there is no previous play, so F2 is refused while F1 saves.
  auto s = session(5, 0);
  ReplayKeysContext ctx = allowed;
  ctx.f2Held = 1;
  EXPECT_EQ(s->SaveKeys(ctx).action, A::Refused);
  ctx.f2Held = 0;
  ctx.f1Held = 1;
  // A successful F1 save does not reset the cooldown that F2's refusal started.
  EXPECT_EQ(s->SaveKeys(ctx).action, A::Save);
  ctx.f1Held = 0;
  ctx.f2Held = 1;
  EXPECT_EQ(s->SaveKeys(ctx).action, A::None) << "the refusal's cooldown still runs";
}

// A scripted 600-frame play with a choice, saved automatically, loaded and
// played back, goes through the same states; playing another replay first
// changes nothing.
TEST(Replay, PlaybackReproducesThePlay) {
  ScratchDir dir;
  MakeReplayFolder(dir);
  ScopedProjectSettings project;
  StubStagePart stage;
  ReplaySession session;
  // Seed 4242 and choice 2; all 600 frame hashes are kept for comparison.
  const auto recorded = RecordPlay(session, 4242, 2);
  ASSERT_EQ(session.AutoSave(SaveEveryPlay(), stage), 1);
  const auto saved = SavedReplays(dir);
  ASSERT_EQ(saved.size(), 1u);
  const std::string first = saved.front();

  // Another play, with another choice, saved too; it becomes the current play.
  const auto other = RecordPlay(session, 7, 1);
  EXPECT_EQ(session.Previous().record.m_nSeed, 4242);
  ASSERT_EQ(session.AutoSave(SaveEveryPlay(), stage), 1);
  auto both = SavedReplays(dir);
  ASSERT_EQ(both.size(), 2u);
  // With the first file's name removed, only the second play's file is left.
  both.erase(std::find(both.begin(), both.end(), first));
  const std::string second = both.front();

  // The first pass loads into a fresh record. The second first loads and plays the other replay
  // into the same record, so any cursor or choice left behind would shift the hashes.
  for (const std::string& before : {std::string(), second}) {
    ReplayRecord rec;
    ProgressData progress;
    StubStagePart loadStage;
    if (!before.empty()) {
      ASSERT_TRUE(LoadReplayFile(before, rec, loadStage, progress));
      EXPECT_EQ(PlayBack(rec), other);
    }
    ASSERT_TRUE(LoadReplayFile(first, rec, loadStage, progress));
    int frames = 0;
    EXPECT_EQ(PlayBack(rec, &frames), recorded);
    // 600 recorded frames give exactly 600 calls returning 0.
    EXPECT_EQ(frames, 600);
    std::int16_t k[2];
    EXPECT_EQ(rec.PlayFrame(k), 1);  // call 601
  }
}
