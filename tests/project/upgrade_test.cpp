// Files of older versions: the version steps of every record class.
#include <functional>

#include "project/system_data.h"
#include "project/user_options.h"
#include "project/world_map.h"
#include "project_test_util.h"
#include "tests/support/old_system_data.h"

using ptest::ListBytesAsVersion;
using ptest::ReadList;
using testkit::ByteBuilder;

TEST(ProjectUpgrade, AnimeSetSlots) {
  testkit::ScratchDir dir;
  struct Case {
    int version;
    int storedSlots;
    std::vector<std::string> names;  // expected names after reading
  };
  // At 118 and 120 only the first two slots come back, followed by the two built-in flight slots.
  // At 128 the stored count is kept, even when it is 2.
  const Case cases[] = {
      {118, 2, {"s0", "s1", "飛行", "飛行移動"}},
      {120, 6, {"s0", "s1", "飛行", "飛行移動"}},
      {128, 6, {"s0", "s1", "s2", "s3", "s4", "s5"}},
      {128, 2, {"s0", "s1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    CheckedArray<AnimeSet> list(1);
    list[0].m_vecSlots.resize(static_cast<std::size_t>(c.storedSlots));
    for (int i = 0; i < c.storedSlots; ++i) list[0].m_vecSlots.At(i).m_strName = "s" + std::to_string(i);
    list[0].m_nFlyingOffset = 3;
    auto bytes = ListBytesAsVersion(list, c.version);
    CheckedArray<AnimeSet> back;
    ASSERT_TRUE(ReadList(bytes, back));
    ASSERT_EQ(back[0].m_vecSlots.size(), c.names.size());
    for (std::size_t i = 0; i < c.names.size(); ++i) EXPECT_EQ(back[0].m_vecSlots[i].m_strName, c.names[i]);
    // The flying offset is read from version 119 on. Before that it stays 0.
    EXPECT_EQ(back[0].m_nFlyingOffset, c.version >= 119 ? 3 : 0);
  }
}

TEST(ProjectUpgrade, SlotBeforeValues) {
  testkit::ScratchDir dir;
  CheckedArray<AnimeSetSlot> list(1);
  list[0].m_sValueA = 5;
  list[0].m_byValueB = 9;
  list[0].m_strName = "歩き";
  list[0].m_vecFrames.clear();  // no frames: the sequence is the terminator alone
  // Version 54 does not store the two values, so the reader gives A 0 and B 1 in place of the 5
  // and 9 written.
  auto bytes = ListBytesAsVersion(list, 54);
  CheckedArray<AnimeSetSlot> back(1);
  ASSERT_TRUE(ReadList(bytes, back));
  EXPECT_EQ(back[0].m_strName, "歩き");
  EXPECT_EQ(back[0].m_sValueA, 0);
  EXPECT_EQ(back[0].m_byValueB, 1);
  EXPECT_TRUE(back[0].m_vecFrames.empty());
}

TEST(ProjectUpgrade, BitmapSwordEffectMedia) {
  testkit::ScratchDir dir;
  // Per-character bitmaps: category from 152 (zeroed below 153), cell size from 172.
  for (int v : {150, 152, 171, 172}) {
    SCOPED_TRACE(v);
    CheckedArray<Bmp_CharaExc> list(1);
    list[0].m_nCategory = 7;
    list[0].m_bCellSize = 1;
    list[0].m_nCellSize = 4;
    list[0].m_strFile = "a.bmp";
    auto bytes = ListBytesAsVersion(list, v);
    CheckedArray<Bmp_CharaExc> back;
    ASSERT_TRUE(ReadList(bytes, back));
    EXPECT_EQ(back[0].m_strFile, "a.bmp");
    EXPECT_EQ(back[0].m_nCategory, v >= 153 ? 7 : 0);
    EXPECT_EQ(back[0].m_bCellSize, v >= 172 ? 1 : 0);
    // Before 172 the cell size is not stored: the flag reads 0 and the size 2.
    EXPECT_EQ(back[0].m_nCellSize, v >= 172 ? 4 : 2);
  }
  // Sword frames before 138 store eight integers; mirror values stay.
  {
    CheckedArray<SwordType> list(1);
    list[0].m_nCategory = 3;
    list[0].m_vecFrames.At(0).m_bMirrorX = 0;
    list[0].m_vecFrames.At(0).m_bMirrorY = 1;
    list[0].m_vecFrames.At(0).m_nTime = 6;
    for (int v : {137, 152, 153}) {
      SCOPED_TRACE(v);
      auto bytes = ListBytesAsVersion(list, v);
      CheckedArray<SwordType> back;
      ASSERT_TRUE(ReadList(bytes, back, SwordType()));
      // At 137 the two mirror flags come back exchanged, with X holding the stored Y. The time
      // survives at every version.
      EXPECT_EQ(back[0].m_vecFrames.At(0).m_bMirrorX, v >= 138 ? 0 : 1);
      EXPECT_EQ(back[0].m_vecFrames.At(0).m_bMirrorY, v >= 138 ? 1 : 0);
      EXPECT_EQ(back[0].m_vecFrames.At(0).m_nTime, 6);
      EXPECT_EQ(back[0].m_nCategory, v >= 153 ? 3 : 0);
    }
  }
  // Effects: category zeroed below 153.
  for (int v : {152, 153}) {
    CheckedArray<Effect> list(1);
    list[0].m_nCategory = 5;
    auto bytes = ListBytesAsVersion(list, v);
    CheckedArray<Effect> back;
    ASSERT_TRUE(ReadList(bytes, back));
    EXPECT_EQ(back[0].m_nCategory, v >= 153 ? 5 : 0);
  }
  // Music: volume from 814.
  for (int v : {813, 814}) {
    CheckedArray<Bgm> list(1);
    list[0].m_nVolume = 0;
    auto bytes = ListBytesAsVersion(list, v);
    CheckedArray<Bgm> back;
    ASSERT_TRUE(ReadList(bytes, back));
    // Before 814 the volume reads 100, even though 0 was written.
    EXPECT_EQ(back[0].m_nVolume, v >= 814 ? 0 : 100);
  }
  {
    CheckedArray<Picture> list(1);
    list[0].m_nCategory = 2;
    list[0].m_strName = "p";
    CheckedArray<Picture> back;
    ASSERT_TRUE(ReadList(ListBytesAsVersion(list, 150), back));
    // At 150 the category is dropped while the name survives.
    EXPECT_EQ(back[0].m_nCategory, 0);
    EXPECT_EQ(back[0].m_strName, "p");
  }
}

TEST(ProjectUpgrade, EffectParameterAddedIn511) {
  testkit::ScratchDir dir;
  struct Case {
    bool screen;
    int kind;
    int version;
    int param;
    int expected;
  };
  // Before 511 the added parameter takes a value set by the effect kind. Character kinds 4, 5 and
  // 10 get 2 and kind 2 gets 0. Screen kind 10 gets 8 in parameter 3, kinds 6 and 7 get 8 and 10
  // in parameter 4, and kind 2 gets 0. From 511 the stored 0 is kept.
  const Case cases[] = {
      {false, 4, 510, 4, 2}, {false, 4, 511, 4, 0}, {false, 5, 510, 4, 2}, {false, 10, 510, 3, 2},
      {false, 2, 510, 4, 0}, {true, 10, 400, 3, 8},  {true, 6, 400, 4, 8},   {true, 7, 400, 4, 10},
      {true, 2, 400, 4, 0},  {true, 6, 511, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.screen << " kind " << c.kind << " v" << c.version);
    if (c.screen) {
      CheckedArray<ScrEffect> list(1);
      list[0].m_nKind = c.kind;
      CheckedArray<ScrEffect> back;
      ASSERT_TRUE(ReadList(ListBytesAsVersion(list, c.version), back));
      EXPECT_EQ(back[0].m_nParam[c.param], c.expected);
    } else {
      CheckedArray<CharaEffect> list(1);
      list[0].m_nKind = c.kind;
      CheckedArray<CharaEffect> back;
      ASSERT_TRUE(ReadList(ListBytesAsVersion(list, c.version), back));
      EXPECT_EQ(back[0].m_nParam[c.param], c.expected);
    }
  }
}

TEST(ProjectUpgrade, WorldMapChipsAndEntries) {
  testkit::ScratchDir dir;
  WorldMapData map;
  map.m_vecChips.resize(3);
  for (int i = 0; i < 3; ++i) {
    map.m_vecChips.At(i).m_nCell = 40 + i;
    map.m_vecChips.At(i).m_strText = "x";
  }
  WorldMapPoint p;
  p.m_nX = 1;
  p.m_vecEntries.At(0).m_nRequiredTotal = 50;
  map.m_vecPoints.push_back(p);
  // Versions 208/209 and 811/812 sit on each side of the entry total step and the chip list step.
  for (int v : {208, 209, 811, 812}) {
    SCOPED_TRACE(v);
    ASSERT_TRUE(testkit::SaveAsVersion(map, "wm.dat", v));
    WorldMapData back;
    ASSERT_TRUE(back.Load("wm.dat"));
    EXPECT_EQ(back.m_vecPoints.At(0).m_vecEntries.At(0).m_nRequiredTotal, v >= 209 ? 50 : 0);
    // Before 812 the three stored chips are replaced by ten built-in ones. Cells run 0 to 9, the
    // first five are impassable, and every text is empty.
    if (v < 812) {
      ASSERT_EQ(back.m_vecChips.size(), 10u);
      for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(back.m_vecChips[i].m_nCell, i);
        EXPECT_EQ(back.m_vecChips[i].m_bImpassable, i < 5 ? 1 : 0);
        EXPECT_EQ(back.m_vecChips[i].m_strName, i < 5 ? "移動不可" : "移動可");
        EXPECT_EQ(back.m_vecChips[i].m_strText, "");
      }
    } else {
      ASSERT_EQ(back.m_vecChips.size(), 3u);
      EXPECT_EQ(back.m_vecChips[2].m_nCell, 42);
    }
  }
}

TEST(ProjectUpgrade, UserOptions) {
  testkit::ScratchDir dir;
  struct Case {
    int version;
    int bgm, se;
    int expBgm, expSe, expGamepad, expAutoSave, expOrder, expProgress;
  };
  // At 931 the gamepad, replay and progress fields take their defaults, and effect volume 7 reads
  // as 8. From 950 autosave, order and progress are kept. At 985 the gamepad 0 is kept, BGM 1
  // becomes 7, and effect volumes 4 and 9 read as 5 and 10 while 3 and 10 stay. At 986 both
  // volumes come back as stored.
  const Case cases[] = {
      {931, 3, 7, 7, 8, 1, 0, 2, 21},  {950, 0, 2, 0, 2, 1, 1, 1, 4},   {985, 1, 4, 7, 5, 0, 1, 1, 4},
      {985, 1, 9, 7, 10, 0, 1, 1, 4},  {985, 1, 10, 7, 10, 0, 1, 1, 4}, {985, 1, 3, 7, 3, 0, 1, 1, 4},
      {986, 1, 9, 1, 9, 0, 1, 1, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.version << " " << c.se);
    UserOptions o;
    o.m_bGamepad = 0;
    o.m_nBgmVolume = c.bgm;
    o.m_nSeVolume = c.se;
    o.m_nReplayAutoSave = 1;
    o.m_nReplayOrder = 1;
    o.m_nMessageProgress = 4;
    ASSERT_TRUE(testkit::SaveAsVersion(o, "opt.dat", c.version));
    UserOptions back;
    ASSERT_TRUE(back.Load("opt.dat"));
    EXPECT_EQ(back.m_nBgmVolume, c.expBgm);
    EXPECT_EQ(back.m_nSeVolume, c.expSe);
    EXPECT_EQ(back.m_bGamepad, c.expGamepad);
    EXPECT_EQ(back.m_nReplayAutoSave, c.expAutoSave);
    EXPECT_EQ(back.m_nReplayOrder, c.expOrder);
    EXPECT_EQ(back.m_nMessageProgress, c.expProgress);
  }
}

// ---------------------------------------------------------------------------
// System data

namespace {

// Builds a command list with one entry per caption, each entry constructed from 1 and that
// caption.
CheckedArray<cCmd> Menu(std::initializer_list<const char*> list) {
  CheckedArray<cCmd> out;
  for (const char* s : list) out.emplace_back(1, s);
  return out;
}

// Builds boot key entries in the given order, each holding a key name and its number set through
// SetNumber.
CheckedArray<SystemSubRecordB> Keys(std::initializer_list<std::pair<const char*, int>> list) {
  CheckedArray<SystemSubRecordB> out;
  for (auto [k, v] : list) {
    out.emplace_back();
    out.back().SetNumber(k, v);
  }
  return out;
}

// The current text table has exactly 39 entries, each equal to the built-in default at the same
// index.
void ExpectCurrentTexts(const SystemData& s) {
  ASSERT_EQ(s.m_vecText.size(), 39u);
  for (int i = 0; i < 39; ++i) EXPECT_EQ(s.m_vecText[i], g_DefaultSystemTexts[i]) << "text " << i;
}

// Entries 6 to 8 are expected off when the file predates the replay options, and on otherwise.
// Captions always match the defaults.
void ExpectCurrentOptionMenu(const SystemData& s, bool replayOptionsOff) {
  const auto def = DefaultOptionMenu();
  ASSERT_EQ(s.m_vecOptionMenu.size(), 10u);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(s.m_vecOptionMenu[i].m_strCaption, def[i].m_strCaption) << "option " << i;
    EXPECT_EQ(s.m_vecOptionMenu[i].m_bEnabled, (replayOptionsOff && i >= 6 && i <= 8) ? 0 : 1) << "option " << i;
  }
}

void ExpectBootKeyNames(const SystemData& s) {
  const auto def = DefaultBootKeys();
  ASSERT_EQ(s.m_vecBootKey.size(), 11u);
  for (int i = 0; i < 11; ++i) EXPECT_EQ(s.m_vecBootKey[i].m_strKey, def[i].m_strKey) << "key " << i;
}

// Sets how many BGM tracks the global database holds, so scene music read from System.dat is
// checked against that count. The destructor calls SetDefaults so later tests see the factory
// database again.
struct ScopedBgmCount {
  explicit ScopedBgmCount(int n) { g_ProjectDatabase.m_vecBgm.resize(static_cast<std::size_t>(n)); }
  ~ScopedBgmCount() { g_ProjectDatabase.SetDefaults(); }
};

}  // namespace

TEST(ProjectUpgrade, SystemDataVersionTable) {
  testkit::ScratchDir dir;
  // Ten tracks make every value in {3, 8, 2, 7, 7, 7} a valid track.
  ScopedBgmCount bgm(10);
  struct Case {
    int version;
    std::function<void(SystemData&)> prepare;
    std::function<void(const SystemData&)> check;
  };
  const std::vector<Case> cases = {
      {100, nullptr,
       [](const SystemData& s) {
         ExpectCurrentTexts(s);
         ExpectCurrentOptionMenu(s, true);
         ExpectBootKeyNames(s);
         EXPECT_EQ(s.m_vecBootKey[0].m_nValue, 1);   // "Direct3D" inserted with 1
         EXPECT_EQ(s.m_vecBootKey[3].m_nValue, 2);   // VSync 5 held at 2
         EXPECT_EQ(s.m_vecBootKey[2].m_nValue, 16);  // Bpp kept
         EXPECT_EQ(s.m_vecSaveMenu.size(), 4u);
         EXPECT_EQ(s.m_vecSaveMenu[1].m_strCaption, "オートセーブ");
         EXPECT_EQ(s.m_vecSaveMenu[3].m_strCaption, "タイトルへ");
         EXPECT_EQ(s.m_bCompat214, 1);
         EXPECT_EQ(s.m_bCompat833, 0);  // step 64 is 817..832 only
         EXPECT_EQ(s.m_bCompat894, 0);  // step 74 is 822..893 only
         EXPECT_EQ(s.m_bCompat896, 0);  // step 76 is 890..895 only
         EXPECT_EQ(s.m_bCompat981, 0);  // step 87 is exactly 980
         EXPECT_EQ(s.m_bCompat637, 1);
         EXPECT_EQ(s.m_bCompat845d, 0);
         EXPECT_EQ(s.m_byTransG, 177);
         EXPECT_EQ(s.m_bColourAnim8, 1);
         EXPECT_EQ(s.m_bTitlePicture, 0);
         EXPECT_EQ(s.m_bExtraLife, 1);
         EXPECT_EQ(s.m_bOptionHelp, 0);
         EXPECT_EQ(s.m_bUseFileDialogs, 1);
         EXPECT_EQ(s.m_bReplayKeySave, 1);
         EXPECT_EQ(s.m_nTextDecoration, 0);
         EXPECT_EQ(s.m_vecUnlimitedLives.size(), 4u);
         EXPECT_EQ(s.m_vecUnlimitedLives.At(0), 0);
         EXPECT_EQ(s.m_vecUnlimitedLives.At(3), 1);
         EXPECT_EQ(s.m_vecRankingSetting.At(0).m_vecGenre.At(3), 0);
         EXPECT_EQ(s.m_vecStatusBar.At(2).m_nThreshold, 33);
         EXPECT_EQ(s.m_vecStatusBar.At(2).m_bShowValue, 1);
         // Carry-over: 25 entries after the three inserts (1 at 16, 0 at 14, 0 at 9).
         EXPECT_EQ(s.m_vecCarryOver.size(), 25u);
         for (auto b : s.m_vecCarryOverClear) EXPECT_EQ(b, 0);
         EXPECT_EQ(s.m_vecSystemSe.size(), 18u);
       }},
      {168,
       [](SystemData& s) { s.m_vecSaveMenu = Menu({"A", "B", "C"}); },
       [](const SystemData& s) {
         ASSERT_EQ(s.m_vecSaveMenu.size(), 4u);
         EXPECT_EQ(s.m_vecSaveMenu[0].m_strCaption, "A");
         EXPECT_EQ(s.m_vecSaveMenu[1].m_strCaption, "オートセーブ");
         EXPECT_EQ(s.m_vecSaveMenu[1].m_bEnabled, 1);
         EXPECT_EQ(s.m_vecSaveMenu[2].m_strCaption, "B");
         EXPECT_EQ(s.m_vecSaveMenu[3].m_strCaption, "C");
         ExpectCurrentTexts(s);
       }},
      {185, nullptr,
       [](const SystemData& s) {
         ASSERT_EQ(s.m_vecRankingSetting.size(), 4u);  // not stored: defaults stay
         EXPECT_EQ(s.m_vecRankingSetting[0].m_bRanking, 1);
         EXPECT_EQ(s.m_bExtraLife, 0);                 // stored from 185
         ExpectCurrentTexts(s);
       }},
      {230, nullptr, [](const SystemData& s) { EXPECT_EQ(s.m_bCompat261, 1); }},
      {280,
       [](SystemData& s) {
         s.m_vecBootKey = Keys({{"WindowMode", 0}, {"Bpp", 0}, {"VSync", 5}});
       },
       [](const SystemData& s) {
         // Direct3D is inserted at the front with 1, which shifts VSync to index 3. VSync's stored
         // 5 is held at 2, and the list is filled to 11 entries.
         ASSERT_EQ(s.m_vecBootKey.size(), 11u);
         EXPECT_EQ(s.m_vecBootKey[0].m_strKey, "Direct3D");
         EXPECT_EQ(s.m_vecBootKey[0].m_nValue, 1);
         EXPECT_EQ(s.m_vecBootKey[1].m_strKey, "WindowMode");
         EXPECT_EQ(s.m_vecBootKey[3].m_strKey, "VSync");
         EXPECT_EQ(s.m_vecBootKey[3].m_nValue, 2);
       }},
      {500, nullptr,
       [](const SystemData& s) {
         ASSERT_EQ(s.m_vecCarryOverClear.size(), 25u);
         for (auto b : s.m_vecCarryOverClear) EXPECT_EQ(b, 0);
       }},
      {816, nullptr, [](const SystemData& s) { EXPECT_EQ(s.m_bCompat833, 0); }},
      {820, nullptr,
       [](const SystemData& s) {
         EXPECT_EQ(s.m_bCompat833, 1);
         EXPECT_EQ(s.m_bCompat845d, 1);
         EXPECT_EQ(s.m_bNewGameSlot, 0);
         ExpectCurrentTexts(s);
         ExpectCurrentOptionMenu(s, true);
       }},
      {941,
       [](SystemData& s) {
         s.m_vecSceneBgm.assign({3, 8, 2, 7, 9, 4});
         s.m_vecSceneBgmFlag.assign({1, 0, 1, 0, 1, 1});
       },
       [](const SystemData& s) {
         // At 941 only the first four scene entries come back as written. The last two read as 7
         // and the sixth flag as 0.
         EXPECT_EQ(std::vector<std::int32_t>(s.m_vecSceneBgm.begin(), s.m_vecSceneBgm.end()),
                   (std::vector<std::int32_t>{3, 8, 2, 7, 7, 7}));
         EXPECT_EQ(s.m_vecSceneBgmFlag.At(5), 0);
         ExpectCurrentTexts(s);
         ExpectCurrentOptionMenu(s, false);
         ExpectBootKeyNames(s);
       }},
      {979, nullptr, [](const SystemData& s) { EXPECT_EQ(s.m_bCompat981, 0); }},
      {980, nullptr, [](const SystemData& s) { EXPECT_EQ(s.m_bCompat981, 1); }},
      {981, nullptr, [](const SystemData& s) { EXPECT_EQ(s.m_bCompat981, 0); }},
      {991, nullptr,
       [](const SystemData& s) {
         EXPECT_EQ(s.m_bCompat986, 0);
         // From 991 the stored sound effect names survive, and this flag stays 0.
         EXPECT_EQ(s.m_vecSystemSe.At(8), "se8");
         EXPECT_EQ(std::vector<std::int32_t>(s.m_vecSceneBgm.begin(), s.m_vecSceneBgm.end()),
                   (std::vector<std::int32_t>{3, 8, 2, 7, 7, 7}));
       }},
  };
  // Every case starts from the same scene music and sound names. MakeOldSystemLists shapes the
  // lists for the version, prepare may change them, and the bytes are written in that version's
  // layout, then loaded through the normal path.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    SystemData src;
    src.m_vecSceneBgm.assign({3, 8, 2, 7, 7, 7});
    for (int i = 0; i < 18; ++i) src.m_vecSystemSe.At(i) = "se" + std::to_string(i);
    testkit::MakeOldSystemLists(src, c.version);
    if (c.prepare) c.prepare(src);
    ptest::Put("data\\System.dat", testkit::OldSystemDataBytes(src, c.version));
    SystemData back;
    ASSERT_TRUE(back.Load(kSystemDataPath));
    c.check(back);
    // Below 941 the scene music always comes back exactly as written.
    if (c.version < 941) {
      EXPECT_EQ(std::vector<std::int32_t>(back.m_vecSceneBgm.begin(), back.m_vecSceneBgm.end()),
                (std::vector<std::int32_t>{3, 8, 2, 7, 7, 7}));
    }
  }
}

TEST(ProjectUpgrade, SystemDataDiscardedValueOf221To259) {
  // A version-230 file stores one value between m_bCompat214 and
  // m_bCompat261 that is read and dropped; version 260 does not.
  testkit::ScratchDir dir;
  SystemData s;
  for (int v : {230, 260}) {
    SCOPED_TRACE(v);
    ptest::VersionScope scope(v);
    // The field count is taken under the same version as the registration, and the dropped value
    // makes the difference of one.
    s.RegisterFields(v);
    EXPECT_EQ(s.NumericFieldCount(), v == 230 ? 30 : 29);
  }
  // Registering at RecordVersion restores the current layout, which holds 100 numeric fields.
  s.RegisterFields(RecordVersion);
  EXPECT_EQ(s.NumericFieldCount(), 100);
}

TEST(ProjectUpgrade, ScrambledSceneMusicIsChecked) {
  testkit::ScratchDir dir;
  ScopedBgmCount bgm(4);
  SystemData src;
  // With four tracks, -1 and 4 are out of range and read as 0, while 3, 0, 1 and 2 stay.
  src.m_vecSceneBgm.assign({-1, 4, 3, 0, 1, 2});
  ptest::Put("data\\System.dat", testkit::OldSystemDataBytes(src, 992));
  SystemData back;
  ASSERT_TRUE(back.Load(kSystemDataPath));
  EXPECT_EQ(std::vector<std::int32_t>(back.m_vecSceneBgm.begin(), back.m_vecSceneBgm.end()),
            (std::vector<std::int32_t>{0, 0, 3, 0, 1, 2}));
}

// The system data's own writer, asked for an older version, lays out the
// lists that version stores and no others, as the reader takes them.
TEST(ProjectUpgrade, SystemDataWrittenAtAnOlderVersionHoldsThatVersionsLists) {
  testkit::ScratchDir dir;
  std::filesystem::create_directories(dir / "data");
  // Most of these versions come in pairs on either side of a version step, plus the current 992.
  for (int v : {100, 185, 186, 190, 191, 201, 202, 500, 501, 673, 674, 960, 961, 992}) {
    SCOPED_TRACE(v);
    SystemData s;
    testkit::MakeOldSystemLists(s, v);
    std::vector<std::uint8_t> own;
    {
      // The save runs inside the scope, so the writer uses version v. The scope closes before the
      // reference is built.
      ptest::VersionScope scope(v);
      ASSERT_TRUE(s.Save(kSystemDataPath));
      own = ptest::Get(kSystemDataPath);
    }
    s.RegisterFields(RecordVersion);
    // The writer's bytes must match OldSystemDataBytes exactly, and the file must load again.
    EXPECT_EQ(own, testkit::OldSystemDataBytes(s, v));
    SystemData back;
    EXPECT_TRUE(back.Load(kSystemDataPath));
  }
}
