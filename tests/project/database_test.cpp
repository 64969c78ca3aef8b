// The ten database files: load order, failures, list rules, frame tables
// and the prepared effect states.
#include "core/report.h"
#include "project_test_util.h"

using testkit::ByteBuilder;

namespace {

// Restores the global database's factory lists after a test, and takes back
// the installation of a test's own database.
struct FreshDatabase {
  // Resetting on entry as well means a test never starts from lists that an earlier test left in
  // the global g_ProjectDatabase.
  FreshDatabase() { g_ProjectDatabase.SetDefaults(); }
  ~FreshDatabase() {
    // The installed sizes are cleared before the reset, so GetDatabaseSizes stops referring to a
    // test's own database, which LoadProjectDatabase installs and which dies with the test.
    SetDatabaseSizes(nullptr);
    g_ProjectDatabase.SetDefaults();
  }
};

// A list file holding only the version word 992 and a count of 0. CountRulesAndPlaceholders shows
// that such a file leaves the factory list in place.
std::vector<std::uint8_t> EmptyList() { return ByteBuilder().I32(992).I32(0).Get(); }

}  // namespace

// A default-constructed database already holds the factory lists. These are the sizes and values
// that any list the loader never reaches keeps.
TEST(ProjectDatabase, FactoryContents) {
  ProjectDatabase db;
  EXPECT_EQ(db.m_vecAnimeSet.size(), 1u);
  EXPECT_EQ(db.m_vecAnimeSet[0].m_vecSlots.size(), 4u);
  EXPECT_EQ(db.m_vecAnimeSet[0].m_vecSlots[3].m_strName, "飛行移動");
  EXPECT_EQ(db.m_vecAnime.size(), 2u);
  EXPECT_EQ(db.m_vecAnime[0].m_strName, "なし");
  EXPECT_EQ(db.m_vecAnime[1].m_strName, "アクションA");
  EXPECT_EQ(db.m_vecSwordType.size(), 1u);
  EXPECT_EQ(db.m_vecSwordType[0].m_vecFrames.At(0).m_nTime, 1);
  EXPECT_EQ(db.m_vecSwordType[0].m_vecFrames.At(0).m_bMirrorX, 1);
  EXPECT_EQ(db.m_vecBmpCharaExc[1].m_nCellSize, 2);
  EXPECT_EQ(db.m_vecEffect[1].m_nCellWidth, 32);
  EXPECT_EQ(db.m_vecCharaEffect[1].m_nKind, 1);
  EXPECT_EQ(db.m_vecBgm[1].m_nVolume, 100);
  for (auto* n : {&db.m_vecPicture, &db.m_vecPicture}) EXPECT_EQ(n->size(), 2u);
}

TEST(ProjectDatabase, AllTenFilesLoad) {
  testkit::ScratchDir dir;
  FreshDatabase fresh;
  ASSERT_TRUE(testkit::WriteMinimalProject());
  ProjectDatabase db;
  // Clearing first makes the address check below prove that LoadProjectDatabase itself installed
  // db.
  SetDatabaseSizes(nullptr);
  ASSERT_TRUE(LoadProjectDatabase(db));
  EXPECT_EQ(&GetDatabaseSizes(), static_cast<const DatabaseSizes*>(&db));  // installed
  EXPECT_EQ(db.m_vecAnimeSet.size(), 1u);
  EXPECT_EQ(db.m_vecAnimeSet[0].m_strName, "主人公");
  EXPECT_EQ(db.m_vecAnime.size(), 2u);
  EXPECT_EQ(db.m_vecEffect[1].m_strFile, "bmp\\effect\\hit.bmp");
  EXPECT_EQ(db.m_vecCharaEffect[1].m_nKind, 6);
  EXPECT_EQ(db.m_vecBgm.size(), 1u);  // a list of one replaces the two factory entries

  // Each sequence holds its frames plus one closing entry. One frame plus the loop code gives 2 in
  // sequence 0, and three frames plus the end code give 4 in sequence 1.
  FrameTable anime, effects;
  BuildAnimeFrameTables(anime, db);
  BuildEffectFrameTables(effects, db);
  ASSERT_EQ(anime.size(), 2u);
  // Sequence 0: durations 0, ends with the loop code and the lock flag.
  ASSERT_EQ(anime[0].size(), 2u);
  EXPECT_EQ(anime[0][0].duration, 0);
  EXPECT_EQ(anime[0][0].lock, 1);
  EXPECT_EQ(anime[0][1].frame, kFrameLoop);
  EXPECT_EQ(anime[0][1].lock, 1);
  // Sequence 1: three frames, the third starts the lock; ends with -4.
  ASSERT_EQ(anime[1].size(), 4u);
  EXPECT_EQ(anime[1][0].duration, 6);
  EXPECT_EQ(anime[1][0].lock, 0);
  EXPECT_EQ(anime[1][1].lock, 0);
  EXPECT_EQ(anime[1][2].lock, 1);
  EXPECT_EQ(anime[1][3].frame, kFrameEnd);
  EXPECT_EQ(anime[1][3].lock, 0);
  ASSERT_EQ(effects.size(), 2u);
  EXPECT_EQ(effects[1].size(), 4u);
  EXPECT_EQ(effects[1][0].lock, 0);
  EXPECT_EQ(effects[1][3].frame, kFrameEnd);
  EXPECT_EQ(effects[0].back().frame, kFrameLoop);
  SetDatabaseSizes(nullptr);  // db goes out of scope
  g_ProjectDatabase.SetDefaults();
}

TEST(ProjectDatabase, MissingFileStopsLoadingAndNamesIt) {
  testkit::ScratchDir dir;
  FreshDatabase fresh;
  ASSERT_TRUE(testkit::WriteMinimalProject());
  // Sound.dat is the ninth of the ten paths, which fixes the order the checks trace. Picture, read
  // before it, has one entry from its file. Sound and Bgm, after it, keep their two factory
  // entries.
  std::filesystem::remove(dir / "data/database/Sound.dat");
  ProjectDatabase db;
  // Clearing the host first means the Boxes() check at the end sees only what this failed load
  // produced.
  testkit::Host().Clear();
  EXPECT_FALSE(LoadProjectDatabase(db));
  EXPECT_EQ(db.m_vecAnimeSet[0].m_strName, "主人公");  // read before the failure
  EXPECT_EQ(db.m_vecPicture.size(), 1u);               // the eighth file was read
  EXPECT_EQ(db.m_vecSound.size(), 2u);                 // factory list kept
  EXPECT_EQ(db.m_vecBgm.size(), 2u);
  EXPECT_TRUE(ptest::ReportHas("data\\database\\Sound.dat の読み込みに失敗しました！"));
  EXPECT_FALSE(testkit::Host().Boxes().empty());
}

TEST(ProjectDatabase, NewerFileGivesTheVersionSentence) {
  testkit::ScratchDir dir;
  FreshDatabase fresh;
  ASSERT_TRUE(testkit::WriteMinimalProject());
  // Effect.dat gets version word 993, above the 992 the other files carry, so the load is refused
  // with both the failure sentence and the newer-version sentence.
  ptest::Put(g_DatabaseFilePaths[4], ByteBuilder().I32(993).I32(0).Get());
  ProjectDatabase db;
  EXPECT_FALSE(LoadProjectDatabase(db));
  EXPECT_TRUE(ptest::ReportHas("data\\database\\Effect.dat の読み込みに失敗しました！"));
  EXPECT_TRUE(ptest::ReportHas("上位のバージョンのファイルは使用できません"));
}

TEST(ProjectDatabase, CountRulesAndPlaceholders) {
  testkit::ScratchDir dir;
  FreshDatabase fresh;
  testkit::MakeProjectFolders();
  // Every list starts with count 0 and keeps its factory contents, unless a file below is
  // rewritten.
  for (const char* p : g_DatabaseFilePaths) ptest::Put(p, EmptyList());
  // CharaEffect entry 0 stored with kind 5 still reads as no effect.
  CheckedArray<CharaEffect> ce(1);
  // Kind 5 goes into the file, but the loader reads entry 0 back as kind 0. The one-entry list
  // still replaces the two factory entries.
  ce[0].m_nKind = 5;
  ASSERT_TRUE(SaveDatabaseList(g_DatabaseFilePaths[5], ce));
  // A count of -1 reads as 0: the factory list stays.
  ptest::Put(g_DatabaseFilePaths[9], ByteBuilder().I32(992).I32(-1).Get());
  ProjectDatabase db;
  ASSERT_TRUE(LoadProjectDatabase(db));
  EXPECT_EQ(db.m_vecAnimeSet.size(), 1u);
  EXPECT_EQ(db.m_vecAnime.size(), 2u);
  EXPECT_EQ(db.m_vecSwordType.size(), 1u);
  EXPECT_EQ(db.m_vecBgm.size(), 2u);
  ASSERT_EQ(db.m_vecCharaEffect.size(), 1u);
  EXPECT_EQ(db.m_vecCharaEffect[0].m_nKind, 0);
  EXPECT_EQ(db.m_vecScrEffect[0].m_nKind, 0);
  EXPECT_EQ(db.m_vecScrEffect[1].m_nKind, 1);
}

TEST(ProjectDatabase, OldSwordListsAreCutTo128) {
  testkit::ScratchDir dir;
  FreshDatabase fresh;
  testkit::MakeProjectFolders();
  struct Case {
    int version, count, expected;
  };
  // Only a version-827 file with more than 128 entries is cut: 827 with 130 gives 128, 828 with
  // 130 keeps 130, and 827 with 100 keeps 100.
  for (Case c : {Case{827, 130, 128}, Case{828, 130, 130}, Case{827, 100, 100}}) {
    SCOPED_TRACE(c.version);
    // All ten files are rewritten on each pass, so the sword file from the previous case cannot
    // carry into this one.
    for (const char* p : g_DatabaseFilePaths) ptest::Put(p, EmptyList());
    CheckedArray<SwordType> swords(static_cast<std::size_t>(c.count));
    {
      // The scope makes the saved file carry c.version as its version word, and it restores the
      // global before the load reads that word back.
      ptest::VersionScope scope(c.version);
      ASSERT_TRUE(SaveDatabaseList(g_DatabaseFilePaths[3], swords));
    }
    ProjectDatabase db;
    ASSERT_TRUE(LoadProjectDatabase(db));
    EXPECT_EQ(db.m_vecSwordType.Count(), c.expected);
  }
}

TEST(ProjectDatabase, ListResizeKeepsExistingElements) {
  testkit::ScratchDir dir;
  // A list of one against two factory entries leaves exactly one, read from the file.
  CheckedArray<Bmp_CharaExc> list(2);
  list[0].m_nCellSize = 5;
  CheckedArray<Bmp_CharaExc> one(1);
  one[0].m_strName = "x";
  // Version 171 stores no cell size, so reading leaves m_nCellSize at the 5 already in list[0].
  // Shrinking from two entries to one keeps that element rather than building a new one.
  auto bytes = ptest::ListBytesAsVersion(one, 171);  // no cell size stored
  ASSERT_TRUE(ptest::ReadList(bytes, list));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].m_strName, "x");
  EXPECT_EQ(list[0].m_nCellSize, 5);  // the element was read over, not replaced
}

TEST(ProjectDatabase, EffectStatesAndReverseLists) {
  FreshDatabase fresh;
  ProjectDatabase db = testkit::MinimalDatabase();
  db.m_vecCharaEffect.At(1).m_nKind = 1;
  db.m_vecCharaEffect.At(1).m_nParam = {5, 0, 32, 0, 0};
  db.m_vecScrEffect.At(1).m_nKind = 1;
  db.m_vecScrEffect.At(1).m_nParam = {10, 1, 2, 3, 4};
  // BuildProjectTables fills the global reverse lists, one entry per effect, and the reverse
  // variant in the callbacks below draws on them.
  BuildProjectTables(db);
  ASSERT_EQ(g_CharaEffectReverseList.size(), 2u);
  struct State {
    int entry = -1, variant = -1, p1 = 0, p3 = 0;
  };
  CheckedArray<State> fwd, rev;
  // The callback gets each index with variant 0 for the forward states and a nonzero variant for
  // the reverse ones. The reverse entry is swapped in place in the global list, never in db.
  InitCharaEffectStates(
      fwd, rev,
      [&](State& s, int i, int variant) {
        CharaEffect& e = variant ? g_CharaEffectReverseList.At(i) : db.m_vecCharaEffect.At(i);
        if (variant) SwapEffectEnds(e);
        s = {i, variant, e.m_nParam[1], e.m_nParam[3]};
      },
      db);
  ASSERT_EQ(fwd.size(), 2u);
  EXPECT_EQ(fwd[1].p1, 0);
  // Chara kind 1 exchanges params 1 and 2, so {5, 0, 32, 0, 0} gives a reverse p1 of 32 while the
  // forward p1 stays 0.
  EXPECT_EQ(rev[1].p1, 32);
  EXPECT_EQ(db.m_vecCharaEffect[1].m_nParam[1], 0);  // the database list is untouched
  CheckedArray<State> sf, sr;
  InitScrEffectStates(
      sf, sr,
      [&](State& s, int i, int variant) {
        ScrEffect& e = variant ? g_ScrEffectReverseList.At(i) : db.m_vecScrEffect.At(i);
        if (variant) SwapEffectEnds(e);
        s = {i, variant, e.m_nParam[1], e.m_nParam[3]};
      },
      db);
  EXPECT_EQ(sr[1].p1, 3);  // screen kind 1 exchanges 1 with 3 and 2 with 4
  EXPECT_EQ(sr[1].p3, 1);
}

TEST(ProjectDatabase, SwapEndsByKind) {
  struct Case {
    bool screen;
    int kind;
    std::array<std::int32_t, 5> expected;
  };
  // In these cases param 0 never moves. Chara kind 1 and screen kind 13 exchange params 1 and 2.
  // Screen kind 1 exchanges 1 with 3 and 2 with 4. Every other kind listed leaves all five params
  // alone.
  const Case cases[] = {
      {false, 1, {0, 2, 1, 3, 4}}, {false, 6, {0, 1, 2, 3, 4}},  {false, 14, {0, 1, 2, 3, 4}},
      {true, 1, {0, 3, 4, 1, 2}},  {true, 2, {0, 1, 2, 3, 4}},   {true, 8, {0, 1, 2, 3, 4}},
      {true, 13, {0, 2, 1, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    if (c.screen) {
      ScrEffect e;
      e.m_nKind = c.kind;
      e.m_nParam = {0, 1, 2, 3, 4};
      SwapEffectEnds(e);
      EXPECT_EQ(e.m_nParam, c.expected);
    } else {
      CharaEffect e;
      e.m_nKind = c.kind;
      e.m_nParam = {0, 1, 2, 3, 4};
      SwapEffectEnds(e);
      EXPECT_EQ(e.m_nParam, c.expected);
    }
  }
}

TEST(ProjectDatabase, AnswersTheStageDataModel) {
  ProjectDatabase db = testkit::MinimalDatabase();
  db.m_vecSwordType.At(0).m_vecFrames.At(0).m_nTime = 7;
  const DatabaseSizes& sizes = db;
  EXPECT_EQ(sizes.AnimeCount(), 2);
  EXPECT_EQ(sizes.EffectCount(), 2);
  EXPECT_EQ(sizes.SwordFrameCount(0), 1);
  // An index past the end gives 0 frames and a time of 0 rather than failing. Sword 1 does not
  // exist, and sword 0 has only frame 0.
  EXPECT_EQ(sizes.SwordFrameCount(1), 0);
  EXPECT_EQ(sizes.SwordFrameTime(0, 0), 7);
  EXPECT_EQ(sizes.SwordFrameTime(0, 1), 0);
  EXPECT_EQ(sizes.BgmCount(), 1);
}
