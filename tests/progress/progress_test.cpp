/*
 * Tests how ProgressData saves, loads, upgrades and changes the player's progress.
 * ScopedProjectSettings installs the test project that several methods consult: a 20 x 15 map and
 * two challenge stages. Tests that need other settings copy TestProjectSettings, change one field
 * and install that copy. FilledProgress gives every member a distinct value. ExpectSameProgress
 * compares members one by one, so a value that lands in the wrong member after a round trip is
 * caught. File tests run inside a ScratchDir, where relative names such as p.dat resolve.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/record.h"
#include "core/record_file.h"
#include "progress/progress_data.h"
#include "progress/save_slots.h"
#include "tests/support/frontend_kit.h"
#include "tests/support/testkit.h"

using namespace testkit;

namespace {

// Every member, compared one by one.
void ExpectSameProgress(const ProgressData& a, const ProgressData& b) {
// SAME streams the member's name after each comparison, so a failure names the member that
// differed. It is undefined again at the end of the function.
#define SAME(m) EXPECT_EQ(a.m, b.m) << #m
  SAME(m_nCarryStored); SAME(m_nMapX); SAME(m_nMapY); SAME(m_nOldPointKind); SAME(m_nPointKind);
  SAME(m_nClearCount); SAME(m_nInStage); SAME(m_strStageBase); SAME(m_strScoreKey); SAME(m_nVarOn);
  SAME(m_nVarVariable); SAME(m_nVarValue); SAME(m_nStageNo); SAME(m_nArea); SAME(m_nLivesAtEntry);
  SAME(m_nLives); SAME(m_nStageScore); SAME(m_nScore); SAME(m_nBestTotal); SAME(m_nTimeLeftTotal);
  SAME(m_nPlayTimeTotal); SAME(m_nHpTotal); SAME(m_nSpTotal); SAME(m_nFirstArea); SAME(m_nNextArea);
  SAME(m_strNextStage); SAME(m_nStageMusic); SAME(m_nStageMusicLoop); SAME(m_nMapFacing); SAME(m_nReturning);
  SAME(m_nPrevMapX); SAME(m_nPrevMapY); SAME(m_nChallengesOpen); SAME(m_nLivesBackup); SAME(m_nScoreBackup);
  SAME(m_nSaveSlot); SAME(m_nAutoSave); SAME(m_SaveTime); SAME(m_strRankingName); SAME(m_nRankingPanel);
  SAME(m_nRankingList); SAME(m_nNextEntryPending); SAME(m_nNextEntryX); SAME(m_nNextEntryY);
  SAME(m_nNextEntryFacing); SAME(m_nClearCommand);
  // The flag and value lists are copied into plain vectors so that EXPECT_EQ compares each list
  // whole and prints both sides on a mismatch.
  EXPECT_EQ(std::vector<std::int32_t>(a.m_vecCarryFlags.begin(), a.m_vecCarryFlags.end()),
            std::vector<std::int32_t>(b.m_vecCarryFlags.begin(), b.m_vecCarryFlags.end()));
  EXPECT_EQ(std::vector<std::int32_t>(a.m_vecCleared.begin(), a.m_vecCleared.end()),
            std::vector<std::int32_t>(b.m_vecCleared.begin(), b.m_vecCleared.end()));
  EXPECT_EQ(std::vector<std::int32_t>(a.m_vecCommon.begin(), a.m_vecCommon.end()),
            std::vector<std::int32_t>(b.m_vecCommon.begin(), b.m_vecCommon.end()));
  EXPECT_EQ(std::vector<std::int32_t>(a.m_vecCommonBackup.begin(), a.m_vecCommonBackup.end()),
            std::vector<std::int32_t>(b.m_vecCommonBackup.begin(), b.m_vecCommonBackup.end()));
  // ASSERT_EQ returns from the helper on a length mismatch, so the loop below never calls At past
  // the end of the shorter list.
  ASSERT_EQ(a.m_vecCharas.size(), b.m_vecCharas.size());
  for (int i = 0; i < a.m_vecCharas.Count(); ++i) {
    const auto& x = a.m_vecCharas.At(i);
    const auto& y = b.m_vecCharas.At(i);
    EXPECT_EQ(x.m_nHp, y.m_nHp);
    EXPECT_EQ(x.m_nSp, y.m_nSp);
    EXPECT_EQ(x.m_nTime, y.m_nTime);
    EXPECT_EQ(x.m_nLives, y.m_nLives);
    EXPECT_EQ(x.m_nMusic, y.m_nMusic);
    // Definitions are compared only when both sides hold a StubDefinition. If either side holds
    // another type or none, the definitions go unchecked.
    auto* dx = dynamic_cast<const StubDefinition*>(x.m_pDef.get());
    auto* dy = dynamic_cast<const StubDefinition*>(y.m_pDef.get());
    if (dx && dy) {
      EXPECT_EQ(dx->a, dy->a);
      EXPECT_EQ(dx->b, dy->b);
      EXPECT_EQ(dx->name, dy->name);
    }
  }
  ASSERT_EQ(a.m_vecStageScores.size(), b.m_vecStageScores.size());
  for (int i = 0; i < a.m_vecStageScores.Count(); ++i) {
    const auto& x = a.m_vecStageScores.At(i);
    const auto& y = b.m_vecStageScores.At(i);
    EXPECT_EQ(x.m_nVarOn, y.m_nVarOn);
    EXPECT_EQ(x.m_nVarVariable, y.m_nVarVariable);
    EXPECT_EQ(x.m_nVarValue, y.m_nVarValue);
    EXPECT_EQ(x.m_nBestScore, y.m_nBestScore);
    EXPECT_EQ(x.m_strStageFile, y.m_strStageFile);
    EXPECT_EQ(x.m_strKey, y.m_strKey);
  }
  ASSERT_EQ(a.m_vecChallenges.size(), b.m_vecChallenges.size());
  for (int i = 0; i < a.m_vecChallenges.Count(); ++i) {
    EXPECT_EQ(a.m_vecChallenges.At(i).m_nCleared, b.m_vecChallenges.At(i).m_nCleared);
    EXPECT_EQ(a.m_vecChallenges.At(i).m_nBestScore, b.m_vecChallenges.At(i).m_nBestScore);
  }
#undef SAME
}

// A record with a distinct value in every member.
// Needs the test project settings installed (two challenge stages).
ProgressData FilledProgress() {
  ProgressData p;
  // Normalize runs first so the containers take the project's sizes before fixed indices are
  // written below. For example, the challenge list gets the two entries that At(1) needs.
  p.Normalize();
  std::int32_t v = 1;
  // Each listed member gets the next number from 1 upward, so a member read from the wrong offset
  // shows up as a mismatch.
  for (std::int32_t* m : {&p.m_nCarryStored, &p.m_nMapX, &p.m_nMapY, &p.m_nPointKind, &p.m_nClearCount,
                          &p.m_nInStage, &p.m_nVarOn, &p.m_nVarVariable, &p.m_nVarValue, &p.m_nStageNo,
                          &p.m_nArea, &p.m_nLivesAtEntry, &p.m_nLives, &p.m_nStageScore, &p.m_nScore,
                          &p.m_nBestTotal, &p.m_nTimeLeftTotal, &p.m_nPlayTimeTotal, &p.m_nHpTotal, &p.m_nSpTotal,
                          &p.m_nFirstArea, &p.m_nNextArea, &p.m_nStageMusic, &p.m_nStageMusicLoop,
                          &p.m_nMapFacing, &p.m_nReturning, &p.m_nPrevMapX, &p.m_nPrevMapY, &p.m_nLivesBackup,
                          &p.m_nScoreBackup, &p.m_nSaveSlot, &p.m_nAutoSave, &p.m_nRankingPanel,
                          &p.m_nRankingList, &p.m_nNextEntryPending, &p.m_nNextEntryX, &p.m_nNextEntryY,
                          &p.m_nNextEntryFacing, &p.m_nClearCommand}) {
    *m = v++;
  }
  // These assignments overwrite some of the numbers from the loop with values Normalize leaves
  // alone: at most two open challenges, and a point inside the map.
  p.m_nChallengesOpen = 2;
  p.m_nMapX = 7;   // inside the 20 x 15 test map
  p.m_nMapY = 8;
  p.m_strStageBase = "Stage01.";
  p.m_strScoreKey = "Stage01_c007_-3.";
  p.m_strNextStage = "\x83\x5C\x83\x5C.levx";  // Shift-JIS with 0x5C trail bytes
  p.m_strRankingName = "ZZZ";
  p.m_SaveTime = MakeTime(2010, 12, 31, 23, 59, 58);
  // Fill(0) clears every flag first, so only item 3 is set and a shifted index shows up.
  p.m_vecCarryFlags.Fill(0);
  p.m_vecCarryFlags.At(3) = 1;
  p.m_vecCharas.At(0).m_nHp = 40;
  p.m_vecCharas.At(0).m_nMusic = 6;
  // A second character entry makes the round trip cover a list of more than one entry, each with
  // its own values.
  p.m_vecCharas.emplace_back();
  p.m_vecCharas.At(1).m_nSp = 9;
  // The stub fields are set only when the entry's definition really is a StubDefinition. The
  // round-trip test installs ScopedStubDefinitions before calling this.
  if (auto* d = dynamic_cast<StubDefinition*>(p.m_vecCharas.At(1).m_pDef.get())) {
    d->a = 123;
    d->b = -2;
    d->name = "hero";
  }
  p.m_vecCleared.At(10) = 1;
  // Index 1000 is the last slot of the 1001 common values. A six-digit negative value there checks
  // both the end of the list and signed storage.
  p.m_vecCommon.At(1000) = -999999;
  // The backup gets 1001 entries of its own, which the version test expects back only from files
  // of version 915 on.
  p.m_vecCommonBackup.assign(1001, 5);
  // One best-score entry is recorded with the variation on, variable 7 and value -3. This lets the
  // version test see the key and the variable drop for old versions while the score 900 stays.
  p.RecordStageScore("Stage01.", "Stage01_c007_-3.", 1, 7, -3, 900);
  p.m_vecChallenges.At(1).m_nCleared = 1;
  p.m_vecChallenges.At(1).m_nBestScore = 777;
  return p;
}

}  // namespace

TEST(Progress, RoundTripFieldByField) {
  ScratchDir dir;
  ScopedProjectSettings project;
  ScopedStubDefinitions defs;
  ProgressData saved = FilledProgress();
  // Save and Load take relative names that resolve inside the scratch directory. The fixture test
  // shows this by writing dir / "p.dat" and loading "p.dat".
  ASSERT_TRUE(saved.Save("p.dat"));
  ProgressData loaded;
  ASSERT_TRUE(loaded.Load("p.dat"));
  ExpectSameProgress(saved, loaded);
  // A copy (the replay snapshots) is the same too, the definition included.
  ProgressData copy;
  // Copy assignment is what is checked here, not copy construction.
  copy = loaded;
  ExpectSameProgress(loaded, copy);
}

TEST(Progress, HandBuiltFixtureLoadsAndWritesBackByteForByte) {
  ScratchDir dir;
  ScopedProjectSettings project;
  Fixture fx = ProgressFixture();
  WriteFile(dir / "p.dat", fx.bytes);
  ProgressData p;
  // The checks below sample values from the start, middle and end of the fixture, together with
  // the lengths of its variable-size lists.
  ASSERT_TRUE(LoadUserRecord(p, "p.dat"));
  EXPECT_EQ(p.m_nCarryStored, 1);
  EXPECT_EQ(p.m_nMapX, 5);
  EXPECT_EQ(p.m_nMapY, 6);
  EXPECT_EQ(p.m_nPointKind, 1);
  EXPECT_EQ(p.m_nVarValue, -3);
  EXPECT_EQ(p.m_nPlayTimeTotal, 12345);
  EXPECT_EQ(p.m_nPrevMapY, 6);
  EXPECT_EQ(p.m_nSaveSlot, 7);
  EXPECT_EQ(p.m_nNextEntryY, 10);
  EXPECT_EQ(p.m_nClearCommand, 1);
  EXPECT_EQ(p.m_strScoreKey, "Stage01_c007_-3.");
  EXPECT_EQ(p.m_strNextStage, "Stage02-1.levx_992");
  EXPECT_EQ(p.m_strRankingName, "abc");
  EXPECT_EQ(p.m_SaveTime, MakeTime(2009, 3, 15, 21, 5, 2));
  EXPECT_EQ(p.m_vecCarryFlags.Count(), 3);
  ASSERT_EQ(p.m_vecCharas.Count(), 1);
  EXPECT_EQ(p.m_vecCharas.At(0).m_nMusic, 15);
  ASSERT_EQ(p.m_vecStageScores.Count(), 1);
  EXPECT_EQ(p.m_vecStageScores.At(0).m_nBestScore, 900);
  EXPECT_EQ(p.m_vecChallenges.At(0).m_nBestScore, 500);
  EXPECT_EQ(p.m_vecCommon.Count(), 2);
  EXPECT_EQ(p.m_vecCommon.At(1), -7);
  EXPECT_EQ(p.m_vecCommonBackup.At(0), 99);

  // Writing the loaded record back must reproduce the fixture byte for byte. Hex makes a mismatch
  // print as readable bytes.
  ASSERT_TRUE(p.Save("again.dat"));
  EXPECT_EQ(Hex(ReadFile(dir / "again.dat")), Hex(fx.bytes));
}

// Each gated member: written under version v, it is kept when v stores it
// and otherwise takes its reset or upgrade value.
TEST(Progress, VersionGatesAndUpgrades) {
  ScopedProjectSettings project;
  ScopedStubDefinitions defs;
  // since is the first version whose files store the member. field is a pointer to member, so one
  // loop checks every gated member.
  struct Member {
    const char* name;
    std::int32_t ProgressData::*field;
    int since;
    std::int32_t absent;  // the value after loading a file without it
  } members[] = {
      {"point kind", &ProgressData::m_nPointKind, 916, 0},
      {"in-stage", &ProgressData::m_nInStage, 915, 0},
      {"variation var", &ProgressData::m_nVarVariable, 758, 0},
      {"HP total", &ProgressData::m_nHpTotal, 182, 0},
      {"next area", &ProgressData::m_nNextArea, 915, 0},
      {"music loop", &ProgressData::m_nStageMusicLoop, 166, 1},
      {"map facing", &ProgressData::m_nMapFacing, 194, 0},
      {"returning", &ProgressData::m_nReturning, 190, 0},
      {"previous x", &ProgressData::m_nPrevMapX, 191, 0},
      {"lives backup", &ProgressData::m_nLivesBackup, 915, 0},
      {"auto-save", &ProgressData::m_nAutoSave, 169, 0},
      {"next entry y", &ProgressData::m_nNextEntryY, 678, 0},
      {"next entry facing", &ProgressData::m_nNextEntryFacing, 679, 0},
      {"clear command", &ProgressData::m_nClearCommand, 944, 0},
  };
  // Many of the versions sit just below and exactly at a gate, so a version check that is off by
  // one fails here. 992 stands for the current layout.
  for (int v : {165, 166, 168, 181, 189, 190, 193, 500, 677, 678, 753, 757, 758, 914, 915, 916, 943, 944, 992}) {
    ScratchDir dir;
    ProgressData saved = FilledProgress();
    // The first cleared flag is saved as 0 so the check below can tell files before 804, which
    // load it as 1, from later ones that keep the 0.
    saved.m_vecCleared.At(0) = 0;
    saved.m_nOldPointKind = 44;  // what an old file stores as its fourth number
    // SaveAsVersion writes saved in the layout of version v, leaving out whatever that version
    // does not store.
    ASSERT_TRUE(SaveAsVersion(saved, "p.dat", v)) << v;
    ProgressData loaded;
    ASSERT_TRUE(loaded.Load("p.dat")) << v;
    for (const auto& m : members) {
      // A member is kept when v is at least its since version and otherwise holds absent. For
      // example, the music loop saved at 165 comes back as 1, and saved at 166 it keeps its own
      // value.
      EXPECT_EQ(loaded.*m.field, v >= m.since ? saved.*m.field : m.absent) << m.name << " at version " << v;
    }
    // The point kind of files before 916 lands in the old member.
    EXPECT_EQ(loaded.m_nOldPointKind, v < 916 ? 44 : 0) << v;
    // The score key is stored from 724 and the next stage name from 915, and older files leave
    // both empty. The ranking name comes back at every version tested.
    EXPECT_EQ(loaded.m_strScoreKey, v >= 724 ? saved.m_strScoreKey : "") << v;
    EXPECT_EQ(loaded.m_strNextStage, v >= 915 ? saved.m_strNextStage : "") << v;
    EXPECT_EQ(loaded.m_strRankingName, saved.m_strRankingName) << v;
    // Carry-over flags from 501; before, all 25 items count as stored.
    if (v < 501) {
      EXPECT_EQ(loaded.m_vecCarryFlags.Count(), 25);
      EXPECT_EQ(std::count(loaded.m_vecCarryFlags.begin(), loaded.m_vecCarryFlags.end(), 1), 25) << v;
    }
    // Common values: 1000 after the 754 upgrade, as stored after it.
    EXPECT_EQ(loaded.m_vecCommon.Count(), v < 754 ? 1000 : 1001) << v;
    // For 754 to 914 the backup comes back empty. Only older files get the 1000-entry upgrade, and
    // files from 915 store their own 1001 entries.
    EXPECT_EQ(loaded.m_vecCommonBackup.Count(), v < 754 ? 1000 : (v < 915 ? 0 : 1001)) << v;
    if (v < 754) {
      // After the upgrade an old file's backup holds zeros, not the 5s that were saved.
      EXPECT_EQ(loaded.m_vecCommonBackup.At(5), 0);
    }
    // Files before 804 load with the first cleared flag set, even though it was saved as 0.
    EXPECT_EQ(loaded.m_vecCleared.At(0), v < 804 ? 1 : 0) << v;
    // Best scores keep their key and variation from 759; before, the key is the file name.
    const StageScoreRecord& best = loaded.m_vecStageScores.At(0);
    EXPECT_EQ(best.m_strKey, v >= 759 ? "Stage01_c007_-3." : "Stage01.") << v;
    EXPECT_EQ(best.m_nVarVariable, v >= 759 ? 7 : 0) << v;
    // The best score itself survives at every version tested.
    EXPECT_EQ(best.m_nBestScore, 900) << v;
  }
}

TEST(Progress, ResetGivesTheNewGameState) {
  ProgressData p;
  p.m_vecCommonBackup.assign(1001, 7);
  p.m_SaveTime = MakeTime(2010, 12, 31, 23, 59, 58);
  // The argument gives the challenge count, so the list gets four entries, of which one is open.
  ResetProgress(p, 4);
  // Neither the common-value backup nor the save time is part of the new-game state.
  EXPECT_EQ(p.m_vecCommonBackup.Count(), 1001);
  EXPECT_EQ(p.m_vecCommonBackup.At(3), 7);
  EXPECT_EQ(p.m_SaveTime, MakeTime(2010, 12, 31, 23, 59, 58));
  EXPECT_EQ(p.m_vecCarryFlags.Count(), 25);
  EXPECT_EQ(p.m_vecCharas.Count(), 1);
  EXPECT_EQ(p.m_vecCleared.Count(), 1000);
  EXPECT_EQ(p.m_vecCleared.At(0), 1);
  EXPECT_EQ(p.m_vecCommon.Count(), 1001);
  EXPECT_EQ(p.m_vecChallenges.Count(), 4);
  EXPECT_EQ(p.m_nChallengesOpen, 1);
  EXPECT_EQ(p.m_nSaveSlot, -1);
  EXPECT_EQ(p.m_strRankingName, "aaa");
}

TEST(Progress, SetCurrentStageNames) {
  // on, var and val are the variation flag, variable and value. base, key and firstArea are what
  // SetCurrentStage must leave in the record.
  struct Case {
    const char* file;
    int on, var, val;
    const char* base;
    const char* key;
    int firstArea;
  } cases[] = {
      {"Stage01-1.levx_992", 0, 0, 0, "Stage01.", "Stage01.", 1},
      // Without "-1" the name is cut after its last dot.
      {"Stage01-2.levx_992", 0, 0, 0, "Stage01-2.", "Stage01-2.", 0},
      {"Stage-10-1.levx_992", 0, 0, 0, "Stage-10.", "Stage-10.", 1},
      {"Stage01.levx_992", 1, 5, 2, "Stage01.", "Stage01_c005_2.", 0},
      {"W1.levx_992", 1, 7, -3, "W1.", "W1_c007_-3.", 0},
      {"noext", 0, 0, 0, "", "", 0},
  };
  // A "-1" just before the extension is dropped and sets the first-area flag: Stage01-1.levx_992
  // gives Stage01. with flag 1. With the variation on, the key is the base without its dot, then
  // _c, the variable in three digits, _ and the value: W1. with 7 and -3 gives W1_c007_-3.
  for (const auto& c : cases) {
    ProgressData p;
    p.SetCurrentStage(c.file, c.on, c.var, c.val);
    EXPECT_EQ(p.m_strStageBase, c.base) << c.file;
    EXPECT_EQ(p.m_strScoreKey, c.key) << c.file;
    EXPECT_EQ(p.m_nFirstArea, c.firstArea) << c.file;
  }
  ProgressData p;
  // A null file name leaves the base empty instead of failing.
  p.SetCurrentStage(nullptr, 0, 0, 0);
  EXPECT_EQ(p.m_strStageBase, "");
}

TEST(Progress, BestScoresOnlyRise) {
  ScopedProjectSettings project;
  ProgressData p;
  // Each stage keeps only its best score, and m_nBestTotal is the sum of the bests: 100 + 50 = 150
  // here, then 130 + 50 = 180 once S. rises.
  p.RecordStageScore("S.", "S.", 0, 0, 0, 100);
  p.RecordStageScore("T.", "T.", 0, 0, 0, 50);
  EXPECT_EQ(p.m_nBestTotal, 150);
  p.RecordStageScore("S.", "S.", 0, 0, 0, 100);  // equal: nothing changes
  p.RecordStageScore("S.", "S.", 0, 0, 0, 80);   // lower: nothing changes
  EXPECT_EQ(p.m_nBestTotal, 150);
  EXPECT_EQ(p.BestStageScore("S."), 100);
  p.RecordStageScore("S.", "S.", 0, 0, 0, 130);
  EXPECT_EQ(p.m_nBestTotal, 180);
  EXPECT_EQ(p.BestStageScore("S."), 130);
  EXPECT_EQ(p.BestStageScore("s."), 0);  // keys are case-sensitive
  // The total counts only stages the world map still holds.
  FrontProjectSettings s = TestProjectSettings();
  // findStageEntry answers 1 only for T., so S.'s 130 drops out of the total while its entry stays
  // in the list.
  s.findStageEntry = [](const std::string& name, int, int, int) { return name == "T." ? 1 : 0; };
  ScopedProjectSettings only(s);
  p.UpdateScoreTotal();
  EXPECT_EQ(p.m_nBestTotal, 50);
  EXPECT_EQ(p.m_vecStageScores.Count(), 2);
}

TEST(Progress, CommonValuesAroundAnAttempt) {
  FrontProjectSettings s = TestProjectSettings();
  // Story plays (kind 0) keep the attempt's values and challenge plays (kind 1) get the backup
  // back. The other two entries are also read by the calls below.
  s.restoreCommonOnRetry = {0, 1, 0, 1};
  ScopedProjectSettings project(s);
  ProgressData p;
  p.m_vecCommon.At(3) = 10;
  p.m_nLives = 3;
  p.m_nScore = 500;
  // The backup holds the common values, lives and score that RestoreCommonValues may put back
  // after an attempt.
  p.BackupCommonValues();
  // play stands for an attempt that changes a common value, the lives and the score after the
  // backup was taken.
  auto play = [&] {
    p.m_vecCommon.At(3) = 99;
    p.m_nLives = 1;
    p.m_nScore = 900;
  };
  play();
  EXPECT_EQ(p.RestoreCommonValues(0, 0, 0), 500);  // story: the project keeps the values
  EXPECT_EQ(p.m_vecCommon.At(3), 99);
  // Lives are not restored for a story play either. The returned 500 is the backed-up score, not
  // the current 900.
  EXPECT_EQ(p.m_nLives, 1);
  play();
  p.RestoreCommonValues(0, 1, 0);  // challenge: restored
  EXPECT_EQ(p.m_vecCommon.At(3), 10);
  play();
  p.RestoreCommonValues(0, 0, 1);  // a start-stage play takes its own setting
  EXPECT_EQ(p.m_vecCommon.At(3), 10);
  play();
  p.RestoreCommonValues(0, 7, 0);  // any other play kind counts as set
  EXPECT_EQ(p.m_vecCommon.At(3), 10);
  play();
  EXPECT_EQ(p.RestoreCommonValues(1, 0, 0), 500);  // mode 1 restores everything
  EXPECT_EQ(p.m_vecCommon.At(3), 10);
  // Mode 1 also brings the lives back to 3.
  EXPECT_EQ(p.m_nLives, 3);
}

TEST(Progress, CarryOver) {
  FrontProjectSettings s = TestProjectSettings();
  // Only items 0, 11, 22, 23 and 24 carry over. Item 22 is also marked in carryOverClear.
  s.carryOverEnabled.fill(0);
  for (int item : {0, 11, 22, 23, 24}) s.carryOverEnabled[static_cast<std::size_t>(item)] = 1;
  s.carryOverClear[22] = 1;
  ScopedProjectSettings project(s);
  ProgressData p;
  std::vector<std::pair<int, bool>> copied;
  // The copier logs each call as its number and direction, where true means a copy into the stored
  // state, so the test sees which way each definition moved.
  CarryOverCopier copier = [&](CarriedDefinition&, int item, bool toStored) { copied.emplace_back(item, toStored); };

  // Nothing stored yet: restore does nothing.
  EXPECT_EQ(p.CarryOverRestore(0, copier).hasTimeLimit, 0);
  EXPECT_TRUE(copied.empty());

  CarryOverValues v;
  v.hp = 40;
  v.sp = 9;
  v.timeLeft = 120;
  v.lives = 4;
  v.music = 6;
  // Saving character 0 copies its definition into storage once, sets the stored flag and sets the
  // flag of each enabled item.
  p.CarryOverSave(0, v, copier);
  EXPECT_EQ(copied, (std::vector<std::pair<int, bool>>{{0, true}}));
  EXPECT_EQ(p.m_nCarryStored, 1);
  EXPECT_EQ(p.m_vecCarryFlags.At(11), 1);
  EXPECT_EQ(p.m_vecCarryFlags.At(12), 0);  // not enabled

  p.m_nLives = 1;
  copied.clear();
  // Restoring copies the definition back, returns the stored time limit and music, and puts the
  // stored 4 lives back over the current 1.
  CarryOverStageValues stage = p.CarryOverRestore(0, copier);
  EXPECT_EQ(copied, (std::vector<std::pair<int, bool>>{{0, false}}));
  EXPECT_EQ(stage.hasTimeLimit, 1);
  EXPECT_EQ(stage.timeLimit, 120);
  EXPECT_EQ(stage.music, 6);
  EXPECT_EQ(p.m_nLives, 4);
  std::int32_t hp = -1, sp = -1;
  p.CarryOverRestoreExtra(0, hp, sp);
  EXPECT_EQ(hp, 40);
  EXPECT_EQ(sp, -1);  // item 12 is off: left alone

  // After ClearCarryOverFlags, item 22 is off and a restore again reports no time limit, as it did
  // before the save.
  p.ClearCarryOverFlags();
  EXPECT_EQ(p.m_vecCarryFlags.At(22), 0);
  EXPECT_EQ(p.CarryOverRestore(0, copier).hasTimeLimit, 0);

  // A second hero gets its own entry.
  p.CarryOverSave(2, v, copier);
  // Saving hero 2 grows the character list to three entries so that index 2 exists.
  EXPECT_EQ(p.m_vecCharas.Count(), 3);
}

TEST(Progress, NormalizeAndStageClear) {
  ScopedProjectSettings project;  // 20 x 15 map from (3, 4), 2 challenges
  ProgressData p;
  p.m_nMapX = 20;
  p.m_nMapY = 14;
  p.m_nChallengesOpen = 9;
  // X 20 is one past the last column and goes back to the start X of 3, while Y 14, the last row,
  // is kept. The open-challenge count is lowered to the two challenges.
  p.Normalize();
  EXPECT_EQ(p.m_nMapX, 3);
  EXPECT_EQ(p.m_nMapY, 14);
  EXPECT_EQ(p.m_vecChallenges.Count(), 2);
  EXPECT_EQ(p.m_nChallengesOpen, 2);
  // A ranking list number outside the five lists (a damaged file) shows the first.
  for (int bad : {5, -1, 0x7FFFFFFF}) {
    p.m_nRankingList = bad;
    p.Normalize();
    EXPECT_EQ(p.m_nRankingList, 0) << bad;
  }
  p.m_nRankingList = 4;
  p.Normalize();
  EXPECT_EQ(p.m_nRankingList, 4);

  // OnStageClear counts the clear, clears flag 5, sets flag 0 and puts the map position back at
  // the start point (3, 4).
  p.m_vecCleared.At(5) = 1;
  p.m_nMapX = 9;
  p.OnStageClear();
  EXPECT_EQ(p.m_nClearCount, 1);
  EXPECT_EQ(p.m_vecCleared.At(5), 0);
  EXPECT_EQ(p.m_vecCleared.At(0), 1);
  EXPECT_EQ(p.m_nMapX, 3);
  EXPECT_EQ(p.m_nMapY, 4);
}

TEST(Progress, SelectNextEnabledEntry) {
  FrontProjectSettings s = TestProjectSettings();
  // For play kind 0 only lists 0 and 2 are enabled. Kind 1 has none enabled.
  s.rankingEnabled[0] = {1, 0, 1, 0, 0};
  s.rankingEnabled[1] = {0, 0, 0, 0, 0};
  ScopedProjectSettings project(s);
  ProgressData p;
  p.m_nRankingList = 1;
  p.SelectNextEnabledEntry(0, 0);  // moves only off a disabled list
  EXPECT_EQ(p.m_nRankingList, 2);
  p.SelectNextEnabledEntry(0, 0);
  EXPECT_EQ(p.m_nRankingList, 2);
  // Each step skips disabled lists modulo 5: +1 from 2 passes 3 and 4 to reach 0, -1 from 0 passes
  // 4 and 3 to reach 2, and +3 from 2 lands on 0.
  p.SelectNextEnabledEntry(0, 1);  // wraps past 4
  EXPECT_EQ(p.m_nRankingList, 0);
  p.SelectNextEnabledEntry(0, -1);  // wraps below 0
  EXPECT_EQ(p.m_nRankingList, 2);
  p.SelectNextEnabledEntry(0, 3);
  EXPECT_EQ(p.m_nRankingList, 0);
  p.SelectNextEnabledEntry(1, 1);  // none enabled: nothing happens
  EXPECT_EQ(p.m_nRankingList, 0);
}

// Replay playback (play kind 3) has ranking settings of its own.
TEST(Progress, SelectNextEnabledEntryOfReplayPlayback) {
  FrontProjectSettings s = TestProjectSettings();
  s.rankingEnabled[3] = {0, 1, 0, 1, 0};
  ScopedProjectSettings project(s);
  ProgressData p;
  // With step 0 the selection moves off the disabled list 0 to the first enabled list, 1. A step
  // of 1 from there skips 2 and reaches 3.
  p.SelectNextEnabledEntry(3, 0);
  EXPECT_EQ(p.m_nRankingList, 1);
  p.SelectNextEnabledEntry(3, 1);
  EXPECT_EQ(p.m_nRankingList, 3);
  p.SelectNextEnabledEntry(4, 1);  // no such play kind
  EXPECT_EQ(p.m_nRankingList, 3);
}

TEST(Progress, LivesRule) {
  FrontProjectSettings s = TestProjectSettings();
  // Unlimited lives are granted only for play kind 1.
  s.unlimitedLives = {0, 1, 0};
  ScopedProjectSettings project(s);
  ProgressData p;
  p.m_nLives = kUnlimitedLives;
  p.ApplyLivesRule(0);  // a save with unlimited lives in a project that no longer grants them
  // Under kind 0, kUnlimitedLives is replaced by 3, while a finite count such as 2 is left alone.
  EXPECT_EQ(p.m_nLives, 3);
  p.m_nLives = 2;
  p.ApplyLivesRule(0);
  EXPECT_EQ(p.m_nLives, 2);
  p.ApplyLivesRule(1);
  // Kind 1 sets both the lives and the lives at entry to unlimited.
  EXPECT_EQ(p.m_nLives, kUnlimitedLives);
  EXPECT_EQ(p.m_nLivesAtEntry, kUnlimitedLives);
}
