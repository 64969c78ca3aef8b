// Hand-typed version-992 files of every record family: they load to the
// expected values and save back byte for byte.
#include "project/system_data.h"
#include "project/user_options.h"
#include "project/world_map.h"
#include "project_test_util.h"

using testkit::ByteBuilder;
using testkit::Hex;

namespace {

// Reads the typed bytes into list, saves the list again and compares the two files. Any field the
// reader skips or the writer adds therefore shows up as a byte difference. Callers then check the
// values that were read.
template <class T>
void ExpectListRoundTrip(const ByteBuilder& b, CheckedArray<T>& list) {
  ASSERT_TRUE(ptest::ReadList(b.Get(), list));
  ASSERT_TRUE(SaveDatabaseList("back.dat", list));
  EXPECT_EQ(Hex(ptest::Get("back.dat")), Hex(b.Get()));
}

}  // namespace

TEST(ProjectGolden, AnimeSetList) {
  testkit::ScratchDir dir;
  ByteBuilder b;
  b.I32(992).I32(1);                                   // version, one set
  b.I32(3).I32(5).I32(9).I32(-1).I32(1).Str("勇者");   // offsets, name
  b.I32(1);                                            // one slot
  // Values A and C are 16-bit and B is one byte, so -2 and 300 test both the sign handling and the
  // widths the reader uses.
  b.I32(3).I16(-2).U8(7).I16(300).I32(1).Str("立ち");  // values A B C, name
  b.I32(2);                                            // two frames
  b.I32(3).I32(4).I32(2).I32(0).I32(0);
  // In this second frame, the words after the leading 3 read back as cell 5, time 3 and lock start
  // 1.
  b.I32(3).I32(5).I32(3).I32(1).I32(0);
  CheckedArray<AnimeSet> list;
  ExpectListRoundTrip(b, list);
  ASSERT_EQ(list.size(), 1u);
  const AnimeSet& s = list[0];
  EXPECT_EQ(s.m_nInvincibleOffset, 5);
  EXPECT_EQ(s.m_nBlockCharaOffset, 9);
  EXPECT_EQ(s.m_nFlyingOffset, -1);
  EXPECT_EQ(s.m_strName, "勇者");
  ASSERT_EQ(s.m_vecSlots.size(), 1u);  // kept as stored, not padded to four
  EXPECT_EQ(s.m_vecSlots[0].m_sValueA, -2);
  EXPECT_EQ(s.m_vecSlots[0].m_byValueB, 7);
  EXPECT_EQ(s.m_vecSlots[0].m_sValueC, 300);
  ASSERT_EQ(s.m_vecSlots[0].m_vecFrames.size(), 2u);
  EXPECT_EQ(s.m_vecSlots[0].m_vecFrames[1].m_nCell, 5);
  EXPECT_EQ(s.m_vecSlots[0].m_vecFrames[1].m_nTime, 3);
  EXPECT_EQ(s.m_vecSlots[0].m_vecFrames[1].m_bLockStart, 1);
}

TEST(ProjectGolden, BitmapAndSwordLists) {
  testkit::ScratchDir dir;
  ByteBuilder bmp;
  // One bitmap entry: after the leading 3 come category 4, the cell-size flag 1 and cell size 3,
  // then the name and file strings.
  bmp.I32(992).I32(1).I32(3).I32(4).I32(1).I32(3).I32(2).Str("敵").Str("bmp\\chara_sp\\e.bmp");
  CheckedArray<Bmp_CharaExc> bmps;
  ExpectListRoundTrip(bmp, bmps);
  EXPECT_EQ(bmps[0].m_nCategory, 4);
  EXPECT_EQ(bmps[0].m_bCellSize, 1);
  EXPECT_EQ(bmps[0].m_nCellSize, 3);
  EXPECT_EQ(bmps[0].m_strFile, "bmp\\chara_sp\\e.bmp");

  ByteBuilder sw;
  sw.I32(992).I32(1).I32(1).I32(2).I32(3).Str("剣").Str("l.bmp").Str("r.bmp");
  // The second line is the frame list: a count of 1, then the words of one frame.
  sw.I32(1).I32(10).I32(-3).I32(4).I32(0).I32(1).I32(2).I32(8).I32(16).I32(32).I32(24).I32(5).I32(0);
  CheckedArray<SwordType> swords;
  ExpectListRoundTrip(sw, swords);
  EXPECT_EQ(swords[0].m_nCategory, 2);
  EXPECT_EQ(swords[0].m_strFileRight, "r.bmp");
  // The checks pick offsets -3 and 4, mirror flags 0 and 1, placement 2, width 32 and time 5 out
  // of the frame's words. The other words only have to survive the round trip.
  const SwordFrame& fr = swords[0].m_vecFrames.At(0);
  EXPECT_EQ(fr.m_nOffsetX, -3);
  EXPECT_EQ(fr.m_nOffsetY, 4);
  EXPECT_EQ(fr.m_bMirrorX, 0);
  EXPECT_EQ(fr.m_bMirrorY, 1);
  EXPECT_EQ(fr.m_nPlacement, 2);
  EXPECT_EQ(fr.m_nWidth, 32);
  EXPECT_EQ(fr.m_nTime, 5);
}

TEST(ProjectGolden, EffectLists) {
  testkit::ScratchDir dir;
  ByteBuilder ef;
  // The header carries cell width 48 and the enlarge flag 1. The next line holds two frames, and
  // the second one has cell 3.
  ef.I32(992).I32(1).I32(4).I32(7).I32(48).I32(16).I32(1).I32(2).Str("爆発").Str("e.bmp");
  ef.I32(2).I32(2).I32(0).I32(1).I32(0).I32(2).I32(3).I32(4).I32(0);
  CheckedArray<Effect> effects;
  ExpectListRoundTrip(ef, effects);
  EXPECT_EQ(effects[0].m_nCellWidth, 48);
  EXPECT_EQ(effects[0].m_bEnlargeForHits, 1);
  ASSERT_EQ(effects[0].m_vecFrames.size(), 2u);
  EXPECT_EQ(effects[0].m_vecFrames[1].m_nCell, 3);

  ByteBuilder ce;
  // Params are signed words, so -5 and -16 must come back negative through both the read and the
  // write.
  ce.I32(992).I32(1).I32(2).I32(12).I32(10).I32(-5).I32(7).I32(-16).I32(16).I32(1).Str("レンズ");
  CheckedArray<CharaEffect> charaEffects;
  ExpectListRoundTrip(ce, charaEffects);
  EXPECT_EQ(charaEffects[0].m_nKind, 12);
  EXPECT_EQ(charaEffects[0].m_nParam[1], -5);
  EXPECT_EQ(charaEffects[0].m_nParam[4], 16);

  ByteBuilder se;
  // The empty name must be read and written back as an empty string. Param 3 holds 640.
  se.I32(992).I32(1).I32(2).I32(1).I32(10).I32(0).I32(0).I32(640).I32(0).I32(1).Str("");
  CheckedArray<ScrEffect> scrEffects;
  ExpectListRoundTrip(se, scrEffects);
  EXPECT_EQ(scrEffects[0].m_nParam[3], 640);
}

TEST(ProjectGolden, MediaLists) {
  testkit::ScratchDir dir;
  ByteBuilder pic;
  // Two pictures, the first with an empty name and file, so an empty entry round-trips along with
  // the count.
  pic.I32(992).I32(2).I32(1).I32(0).I32(2).Str("").Str("").I32(1).I32(9).I32(2).Str("絵").Str("p.bmp");
  CheckedArray<Picture> pictures;
  ExpectListRoundTrip(pic, pictures);
  EXPECT_EQ(pictures[1].m_nCategory, 9);
  EXPECT_EQ(pictures[1].m_strName, "絵");

  ByteBuilder snd;
  snd.I32(992).I32(1).I32(1).I32(0).I32(2).Str("音").Str("wave\\a.wav");
  CheckedArray<Sound> sounds;
  ExpectListRoundTrip(snd, sounds);
  EXPECT_EQ(sounds[0].m_strFile, "wave\\a.wav");

  ByteBuilder bgm;
  // A stored volume of 0 reads back as 0, not as the factory value of 100.
  bgm.I32(992).I32(1).I32(2).I32(0).I32(0).I32(2).Str("曲").Str("bgm\\a.ogg");
  CheckedArray<Bgm> music;
  ExpectListRoundTrip(bgm, music);
  EXPECT_EQ(music[0].m_nVolume, 0);
}

TEST(ProjectGolden, WorldMap) {
  testkit::ScratchDir dir;
  ByteBuilder b;
  // In the header, width 3 and pitch 4 differ, and 20 is the background colour checked below.
  b.I32(992).I32(8).I32(3).I32(2).I32(4).I32(2).I32(1).I32(1).I32(20).I32(1);
  b.I32(2).Str("森").Str("bmp\\back\\m.bmp");
  b.I32(2);                                              // chips
  b.I32(3).I32(0).I32(0).I32(0).I32(2).Str("道").Str("");
  b.I32(3).I32(7).I32(1).I32(6).I32(2).Str("壁").Str("メモ");
  // The count 8 follows the pitch of 4, not the width of 3.
  b.I32(8).I32(0).I32(1).I32(0).I32(0).I32(1).I32(1).I32(1).I32(0);  // 4 x 2 cells
  b.I32(1);                                              // points
  b.I32(2).I32(2).I32(1).I32(1).Str("城");
  b.I32(1);
  // One stage entry. The checks pick cleared flag 12, required total 100 and variation value 8 out
  // of its words.
  b.I32(14).I32(0).I32(3).I32(12).I32(1).I32(1).I32(5).I32(2).I32(3).I32(4).I32(5).I32(100).I32(1).I32(7).I32(8);
  b.I32(2).Str("お城").Str("Stage02.levx");
  // The second point list holds one point with no entries, so an empty entry list must round-trip
  // too.
  b.I32(1).I32(2).I32(0).I32(0).I32(1).Str("デフォルト").I32(0);  // second list
  ptest::Put("data\\WorldMap.dat", b.Get());
  WorldMapData map;
  ASSERT_TRUE(map.Load(kWorldMapPath));
  EXPECT_EQ(map.m_nWidth, 3);
  EXPECT_EQ(map.m_nPitch, 4);
  EXPECT_EQ(map.m_nBackColour, 20);
  EXPECT_EQ(map.m_strBackFile, "bmp\\back\\m.bmp");
  ASSERT_EQ(map.m_vecChips.size(), 2u);
  EXPECT_EQ(map.m_vecChips[1].m_strText, "メモ");
  EXPECT_EQ(map.m_vecCells.At(map.CellIndex(0, 1)), 1);
  ASSERT_EQ(map.m_vecPoints.size(), 1u);
  const WorldMapStageEntry& e = map.m_vecPoints[0].m_vecEntries.At(0);
  EXPECT_EQ(e.m_nClearedFlag, 12);
  EXPECT_EQ(e.m_nRequiredTotal, 100);
  EXPECT_EQ(e.m_nVariationValue, 8);
  EXPECT_EQ(e.m_strStageFile, "Stage02.levx");
  ASSERT_EQ(map.m_vecPoints2.size(), 1u);
  EXPECT_TRUE(map.m_vecPoints2[0].m_vecEntries.empty());
  ASSERT_TRUE(map.Save("back.dat"));
  EXPECT_EQ(Hex(ptest::Get("back.dat")), Hex(b.Get()));
}

TEST(ProjectGolden, UserRecords) {
  testkit::ScratchDir dir;
  ByteBuilder opt;
  // 5, 10 and 20 land in colour, sound effect volume and message progress, and the ranking name
  // comes last.
  opt.I32(992).I32(8).I32(0).I32(5).I32(3).I32(10).I32(2).I32(1).I32(2).I32(20).I32(1).Str("ABC");
  ptest::Put("user_data\\Option.dat", opt.Get());
  UserOptions o;
  ASSERT_TRUE(o.Load(kOptionPath));
  EXPECT_EQ(o.m_bGamepad, 0);
  EXPECT_EQ(o.m_nColour, 5);
  EXPECT_EQ(o.m_nSeVolume, 10);
  EXPECT_EQ(o.m_nMessageProgress, 20);
  EXPECT_EQ(o.m_strRankingName, "ABC");
  ASSERT_TRUE(o.Save("back.dat"));
  EXPECT_EQ(Hex(ptest::Get("back.dat")), Hex(opt.Get()));

  ByteBuilder rep;
  rep.I32(992).I32(2).I32(12).I32(3).I32(1).Str("2024_0101_a.rpy");
  ptest::Put("user_data\\Replay.dat", rep.Get());
  ReplaySelectData r;
  ASSERT_TRUE(r.Load(kReplaySelectPath));
  EXPECT_EQ(r.m_nCursor, 12);
  EXPECT_EQ(r.m_nSortOrder, 3);
  ASSERT_TRUE(r.Save("back.dat"));
  EXPECT_EQ(Hex(ptest::Get("back.dat")), Hex(rep.Get()));

  ByteBuilder fr;
  // A negative value in m_nUnused is kept and written back unchanged.
  fr.I32(992).I32(2).I32(4).I32(-9).I32(1).Str("Stage03.levx");
  ptest::Put("user_data\\Free.dat", fr.Get());
  FreeStageData fs;
  ASSERT_TRUE(fs.Load(kFreeStagePath));
  EXPECT_EQ(fs.m_nUnused, -9);
  ASSERT_TRUE(fs.Save("back.dat"));
  EXPECT_EQ(Hex(ptest::Get("back.dat")), Hex(fr.Get()));
}

namespace {

// The numeric block of a version-992 system data with its defaults, typed
// out in field order (100 fields; the 221-259 value is not stored).
void DefaultNumericBlock(ByteBuilder& b, std::int32_t title) {
  // The count 100 matches the entries typed below. The numbering runs from 1 to 101 but skips 43,
  // and 38 to 41 are one word plus three single bytes.
  b.I32(100);
  b.I32(0).I32(100).I32(0).I32(1).I32(0).I32(60).I32(1).I32(0);  // 1-8
  b.I32(0).I32(0).I32(0).I32(0);                                  // 9-12 minimum damage, impact
  b.I32(0).I32(0).I32(1).I32(0).I32(0).I32(0);                    // 13-18
  b.I32(1).I32(1).I32(1).I32(1).I32(1).I32(1).I32(0).I32(40).I32(1);  // 19-27
  b.I32(1).I32(1).I32(1).I32(1).I32(1).I32(1).I32(1).I32(1).I32(1).I32(0);  // 28-37
  // Each of these three fields takes 1 byte instead of 4, so the block is 9 bytes shorter than 100
  // words. The skip in SystemDataExtraBodyOfDefaults subtracts those 9 bytes.
  b.I32(0).U8(0).U8(177).U8(0);                                   // 38-41 transparent colour
  // The SystemData test passes 1 here and loads m_bCompat214 as 1. The full-file check passes 0,
  // which the head comparison asserts is what a default SystemData writes.
  b.I32(title);                                                   // 42 m_bCompat214 (marker)
  b.I32(0).I32(0).I32(0).I32(16).I32(0).I32(1);                   // 44-49
  for (int i = 50; i <= 98; ++i) b.I32(0);                        // 50-98 legacy switches
  b.I32(0).I32(2).I32(0);                                         // 99-101
}

// Writes the count and then each string, so an empty list is just the word 0.
void StringListBytes(ByteBuilder& b, std::initializer_list<const char*> list) {
  b.I32(static_cast<std::int32_t>(list.size()));
  for (const char* s : list) b.Str(s);
}

}  // namespace

TEST(ProjectGolden, SystemData) {
  testkit::ScratchDir dir;
  g_ProjectDatabase.SetDefaults();
  ByteBuilder b;
  b.I32(992);
  DefaultNumericBlock(b, 1);
  // The reader drops this CR, so this file is only loaded and checked, never compared after a
  // save.
  b.I32(2).Str("ゲーム").Str("ヘルプ\r\n二行目");  // CR kept in the file, dropped on reading
  b.I32(3).U8(1).U8(0).U8(1);                      // carry-over
  b.I32(2).U8(0).U8(1);                            // carry-over clear
  b.I32(1).I32(6).I32(1).I32(0).I32(4).I32(1).I32(33).I32(1).I32(1).Str("スコア");  // status bar
  b.I32(2).I32(3).I32(99);                         // start lives
  b.I32(1).I32(0);                                 // unlimited lives
  b.I32(1).I32(1).I32(1).I32(0).I32(3).U8(1).U8(0).U8(1);  // ranking settings
  StringListBytes(b, {"ワールド", "", "改行\r\nあり"});
  StringListBytes(b, {"wave\\se0.wav"});
  // Scene music is a word list and its flags are a byte list, each with its own count.
  b.I32(2).I32(1).I32(0);                          // scene music
  b.I32(2).U8(1).U8(0);                            // scene music flags
  // The second title entry differs from the first only in its second word, 0, which reads back as
  // m_bEnabled 0.
  b.I32(2).I32(1).I32(1).I32(1).Str("はじめから").I32(1).I32(0).I32(1).Str("しゅうりょう");
  b.I32(1).I32(1).I32(1).I32(1).Str("セーブ");
  b.I32(0);                                        // option menu (empty)
  StringListBytes(b, {"手動"});
  StringListBytes(b, {"しない", "する"});
  StringListBytes(b, {});
  b.I32(1).I32(2).I32(0).I32(3).I32(2).Str("VSync").Str("");  // boot keys

  ptest::Put("data\\System.dat", b.Get());
  SystemData s;
  ASSERT_TRUE(s.Load(kSystemDataPath));
  EXPECT_EQ(s.m_strTitle, "ゲーム");
  EXPECT_EQ(s.m_strOptionHelp, "ヘルプ\n二行目");
  EXPECT_EQ(s.m_bCompat214, 1);
  EXPECT_EQ(s.m_byTransG, 177);
  EXPECT_EQ(s.m_nAutoDepthDD, 2);
  EXPECT_EQ(s.m_vecCarryOver.size(), 3u);
  EXPECT_EQ(s.m_vecStatusBar.At(0).m_nThreshold, 33);
  EXPECT_EQ(s.m_vecStartLives.At(1), 99);
  EXPECT_EQ(s.m_vecUnlimitedLives.size(), 1u);
  ASSERT_EQ(s.m_vecRankingSetting.size(), 1u);
  EXPECT_EQ(s.m_vecRankingSetting[0].m_vecGenre.size(), 3u);
  ASSERT_EQ(s.m_vecText.size(), 3u);
  EXPECT_EQ(s.m_vecText[2], "改行\r\nあり");  // list strings keep their CR
  EXPECT_EQ(s.m_vecSceneBgm.At(0), 1);
  EXPECT_EQ(s.m_vecTitleMenu[1].m_bEnabled, 0);
  EXPECT_EQ(s.m_vecPlayOrderName.size(), 0u);
  EXPECT_EQ(s.m_vecBootKey[0].m_strKey, "VSync");

  // Short or empty menus and boot keys stay as stored, like everything else.
  ASSERT_EQ(s.m_vecTitleMenu.size(), 2u);
  EXPECT_EQ(s.m_vecSaveMenu.size(), 1u);
  EXPECT_TRUE(s.m_vecOptionMenu.empty());
  EXPECT_EQ(s.m_vecBootKey.size(), 1u);

  // The round trip is exact for a file with complete menus (the help string
  // without its CR).
  ByteBuilder full;
  full.I32(992);
  DefaultNumericBlock(full, 0);
  // The help text has no CR here, so the writer's head can match these typed bytes exactly.
  full.I32(2).Str("ゲーム").Str("ヘルプ");
  SystemData defaults;
  defaults.m_strTitle = "ゲーム";
  defaults.m_strOptionHelp = "ヘルプ";
  // 177 goes into the object so that its transparent colour matches the byte typed in
  // DefaultNumericBlock.
  defaults.m_byTransG = 177;
  ASSERT_TRUE(defaults.Save("full.dat"));
  auto written = ptest::Get("full.dat");
  // The writer also emits the carry-over lists, menus and the rest after the head, so its file is
  // longer than the typed part.
  ASSERT_GT(written.size(), full.Size());
  // The hand-typed head (version, numeric block, strings) matches the writer.
  EXPECT_EQ(Hex(std::vector<std::uint8_t>(written.begin(), written.begin() + full.Size())), Hex(full.Get()));
  SystemData back;
  ASSERT_TRUE(back.Load("full.dat"));
  // Loading the writer's own file and saving it must reproduce the file exactly, which covers the
  // tail that the typed bytes leave out.
  ASSERT_TRUE(back.Save("full2.dat"));
  EXPECT_EQ(Hex(ptest::Get("full2.dat")), Hex(written));
}

TEST(ProjectGolden, SystemDataExtraBodyOfDefaults) {
  // The extra body of the factory system data, checked list by list at the
  // places where a schema slip would show: sizes and first elements.
  testkit::ScratchDir dir;
  SystemData s;
  ASSERT_TRUE(s.Save("sys.dat"));
  auto bytes = ptest::Get("sys.dat");
  // OpenRead has already consumed the version word, so the next word read is the numeric block's
  // count.
  RecordFilePtr f = DataRecord::OpenRead("sys.dat");
  ASSERT_TRUE(f);
  std::int32_t n = 0;
  ASSERT_TRUE(f->ReadInt32(n));
  EXPECT_EQ(n, 100);
  // 100 fields at 4 bytes, minus 3 for each of the three byte fields: 400 - 9 = 391 bytes skipped
  // to reach the string list.
  std::vector<std::uint8_t> skip(static_cast<std::size_t>(n) * 4 - 3 * 3);  // three of them are bytes
  ASSERT_TRUE(f->ReadRaw(skip.data(), skip.size()));
  std::int32_t strings = 0;
  ASSERT_TRUE(f->ReadInt32(strings));
  EXPECT_EQ(strings, 2);
  std::string str;
  ASSERT_TRUE(f->ReadString(str));
  ASSERT_TRUE(f->ReadString(str));
  EXPECT_NE(str.find("\r\n"), std::string::npos);  // the default help text keeps CR LF
  std::int32_t c = 0;
  ASSERT_TRUE(f->ReadInt32(c));
  EXPECT_EQ(c, 25);  // carry-over
  std::uint8_t carry[25];
  ASSERT_TRUE(f->ReadRaw(carry, 25));
  EXPECT_EQ(carry[16], 1);
  ASSERT_TRUE(f->ReadInt32(c));
  EXPECT_EQ(c, 25);  // carry-over clear
  ASSERT_TRUE(f->ReadRaw(carry, 25));
  // Entries 11 and 12 of the carry-over clear flags are both 1 in the default.
  EXPECT_EQ(carry[11] + carry[12], 2);
  ASSERT_TRUE(f->ReadInt32(c));
  EXPECT_EQ(c, 5);  // status bar
  std::int32_t fields = 0;
  // The first status bar entry starts with its own field count, 6, as in the typed file of the
  // SystemData test.
  ASSERT_TRUE(f->ReadInt32(fields));
  EXPECT_EQ(fields, 6);
}
