// The Standard MIDI File loader: variable-length numbers, the merge of
// tracks into one, and the damaged-input table.
#include <gtest/gtest.h>

#include "audio/smf_file.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/testkit.h"

using namespace testkit::audio;

namespace {

// Skips the first 22 bytes of the image: the 14-byte MThd chunk (tag, length, 6-byte body) and the
// 8-byte MTrk tag and length, leaving only the merged events.
std::vector<std::uint8_t> ImageEvents(const cSmfFile& f) {
  const auto& img = f.Image();
  return {img.begin() + 22, img.end()};
}

// Each call overwrites the same s.mid and then loads it.
cSmfFile Load(testkit::ScratchDir& dir, const std::vector<std::uint8_t>& bytes) {
  testkit::WriteFile(dir / "s.mid", bytes);
  return cSmfFile("s.mid");
}

}  // namespace

TEST(SmfVarLen, ReadAndWrite) {
  struct Case {
    std::uint32_t value;
    std::vector<std::uint8_t> bytes;
  };
  // Each pair sits on the edge where one more byte is needed, at 7 bits per byte with the high bit
  // marking "more follows". For example, 0x80 is 1 in the upper group and 0 in the lower, so it is
  // written 0x81 0x00. 0x0FFFFFFF is the largest value that fits in four bytes.
  for (const Case& c : std::vector<Case>{{0, {0x00}},
                                         {0x7F, {0x7F}},
                                         {0x80, {0x81, 0x00}},
                                         {0x3FFF, {0xFF, 0x7F}},
                                         {0x4000, {0x81, 0x80, 0x00}},
                                         {0x1FFFFF, {0xFF, 0xFF, 0x7F}},
                                         {0x200000, {0x81, 0x80, 0x80, 0x00}},
                                         {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}}}) {
    std::uint8_t out[4];
    const int n = WriteVarLen(out, c.value);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + n), c.bytes) << c.value;
    // v starts at 1 so that a read of 0 shows it was really written.
    std::uint32_t v = 1;
    EXPECT_EQ(ReadVarLen(c.bytes.data(), c.bytes.size(), v), static_cast<int>(c.bytes.size()));
    EXPECT_EQ(v, c.value);
  }
  // 0x10000000 needs a fifth byte, so nothing is written: the result is 0 and out[0] keeps its 9.
  std::uint8_t out[4] = {9, 9, 9, 9};
  EXPECT_EQ(WriteVarLen(out, 0x10000000), 0);
  EXPECT_EQ(out[0], 9);
  const std::uint8_t five[] = {0x81, 0x80, 0x80, 0x80, 0x00};
  std::uint32_t v;
  EXPECT_EQ(ReadVarLen(five, 5, v), 0);  // a fifth byte is never read
  EXPECT_EQ(ReadVarLen(five, 2, v), 0);  // runs past the bytes there are
}

TEST(SmfLoader, MergesTracksInTimeOrderWithLowerTracksFirst) {
  testkit::ScratchDir dir;
  // Track 0: tempo at 0, ends at 100. Track 1: note at 0 and 50 (running
  // status), ends at 300. Track 2: program change at 50, ends at 200.
  SmfTrack t0, t1, t2;
  t0.Tempo(0, 400000).End(100);
  t1.NoteOn(0, 1, 60, 100).Delta(50).Bytes({62, 90}).End(250);
  t2.Delta(50).Bytes({0xC2, 5}).Delta(0).Bytes({0xF0, 0x03, 0x7E, 0x09, 0xF7}).End(150);
  cSmfFile f = Load(dir, Smf(1, 480, {t0, t1, t2}));
  ASSERT_TRUE(f.HasImage());
  // In the events, 0x32 is the delta 50. The end's 0x81 0x7A is 128 + 122 = 250 after tick 50,
  // which puts the end at 300. The tempo 400000 is the bytes 06 1A 80.
  const auto& img = f.Image();
  // The image is rewritten as format 0 with one track, and the division 480 (0x01E0) is copied.
  // The track length is one byte here only because these events are shorter than 256 bytes.
  EXPECT_EQ(std::vector<std::uint8_t>(img.begin(), img.begin() + 22),
            (std::vector<std::uint8_t>{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k', 0, 0,
                                       0, std::uint8_t(img.size() - 22)}));
  // At time 50 the note of track 1 comes before the events of track 2; the
  // running status is written out; one end event at the latest end, 300.
  EXPECT_EQ(ImageEvents(f), (std::vector<std::uint8_t>{
                                0x00, 0xFF, 0x51, 0x03, 0x06, 0x1A, 0x80,  // tempo
                                0x00, 0x91, 60, 100,                       // note on
                                0x32, 0x91, 62, 90,                        // running status made explicit
                                0x00, 0xC2, 5,                             //
                                0x00, 0xF0, 0x03, 0x7E, 0x09, 0xF7,        // sysex with its length
                                0x81, 0x7A, 0xFF, 0x2F, 0x00}));           // end at 300
}

TEST(SmfLoader, FormatZeroAndManyTracksAreAccepted) {
  testkit::ScratchDir dir;
  SmfTrack t;
  t.NoteOn(0, 0, 60, 100).NoteOff(96, 0, 60).End(0);
  cSmfFile f0 = Load(dir, Smf(0, 96, {t}));
  ASSERT_TRUE(f0.HasImage());
  // The delta 0x60 is 96, and End(0) puts the end event on the note-off's tick.
  EXPECT_EQ(ImageEvents(f0), (std::vector<std::uint8_t>{0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00}));

  std::vector<SmfTrack> many(300);
  // Track i ends at tick i, so the latest end is 299. The tracks carry no other events, so only
  // the end event is left after the merge.
  for (int i = 0; i < 300; ++i) many[static_cast<std::size_t>(i)].End(static_cast<std::uint32_t>(i));
  cSmfFile f1 = Load(dir, Smf(1, 96, many));
  ASSERT_TRUE(f1.HasImage());
  // An earlier-ending track last in the file does not move the end.
  many.push_back(SmfTrack());
  many.back().End(5);
  cSmfFile f2 = Load(dir, Smf(1, 96, many));
  ASSERT_TRUE(f2.HasImage());
  // 0x82 0x2B is 2 × 128 + 43 = 299.
  EXPECT_EQ(ImageEvents(f2), (std::vector<std::uint8_t>{0x82, 0x2B, 0xFF, 0x2F, 0x00}));  // 299
}

TEST(SmfLoader, DamagedFilesAreRefusedWithTheirReportLine) {
  testkit::ScratchDir dir;
  SmfTrack good;
  good.NoteOn(0, 0, 60, 100).End(10);
  auto withHeaderLength8 = Smf(0, 96, {good});
  // Byte 7 is the low byte of the MThd length, so the header now claims 8 bytes instead of 6.
  withHeaderLength8[7] = 8;
  auto division0 = Smf(0, 0, {good});
  SmfTrack noEnd, badVlq, longSysex, dataFirst, longMeta;
  noEnd.NoteOn(0, 0, 60, 100);
  // Four continuation bytes and then a fifth, which is longer than a variable-length number may
  // be.
  badVlq.Bytes({0x81, 0x81, 0x81, 0x81, 0x00, 0x90, 60, 100}).End(0);
  // The sysex length 0x8F FF FF 7F reaches far past the two bytes that follow it.
  longSysex.Delta(0).Bytes({0xF0, 0x8F, 0xFF, 0xFF, 0x7F, 1, 2}).End(0);
  // The data byte 60 comes before any status byte, so there is no running status to apply.
  dataFirst.Delta(0).Bytes({60, 100}).End(0);
  // The meta event claims 127 bytes of text but holds only 'a'.
  longMeta.Delta(0).Bytes({0xFF, 0x01, 0x7F, 'a'}).End(0);
  const std::string head = "Midi s.mid Init ";
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string line;
  };
  // The last argument of Smf overrides the track count in the header: 0 gives no tracks, and 65535
  // gives more tracks than the file holds.
  std::vector<Case> cases = {
      {"not MThd", {'M', 'T', 'h', 'x', 0, 0, 0, 6}, head + "標準MIDIでない(4)"},
      {"three bytes", {'M', 'T', 'h'}, head + "標準MIDIでない(4)"},
      {"header length 8", withHeaderLength8, head + "標準MIDIでない(6)"},
      {"format 2", Smf(2, 96, {good, good}), head + "対応フォーマットが2でない"},
      {"format 3", Smf(3, 96, {good}), head + "対応フォーマットが0または1でない"},
      {"no MTrk", Smf(0, 96, {}), head + "標準MIDIでない(4)"},
      {"division 0", division0, head + "分解能が不正です"},
      {"no tracks", Smf(1, 96, {good}, 0), head + "トラックがありません"},
      {"more tracks than the file holds", Smf(1, 96, {good}, 65535), head + "トラックが不足しています"},
      {"missing end", Smf(0, 96, {noEnd}), head + "トラックの終わりがありません"},
      {"bad variable-length number", Smf(0, 96, {badVlq}), head + "トラックが壊れています"},
      {"sysex longer than the file", Smf(0, 96, {longSysex}), head + "トラックの終わりがありません"},
      {"meta longer than the file", Smf(0, 96, {longMeta}), head + "トラックの終わりがありません"},
      {"data byte without status", Smf(0, 96, {dataFirst}), head + "トラックが壊れています"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The report is emptied before each case, so only that case's line is compared.
    testkit::WriteText(dir / "Report_Game.txt", "");
    cSmfFile f = Load(dir, c.bytes);
    EXPECT_FALSE(f.HasImage());
    EXPECT_EQ(testkit::ReportLines(), std::vector<std::string>{c.line});
  }
  testkit::WriteText(dir / "Report_Game.txt", "");
  // A file that cannot be opened is reported at the Create step rather than Init.
  cSmfFile missing("none.mid");
  EXPECT_FALSE(missing.HasImage());
  EXPECT_EQ(testkit::ReportLines(), std::vector<std::string>{"Midi none.mid Create ファイルが開けません"});

  // Every truncation of a two-track file is refused, never read past its end.
  SmfTrack second;
  second.Tempo(0, 600000).Delta(10).Bytes({0xF0, 0x02, 0x41, 0xF7}).NoteOff(5, 0, 60).End(3);
  const auto full = Smf(1, 96, {good, second});
  // Every prefix, from the empty file to one byte short, must be refused.
  for (std::size_t n = 0; n < full.size(); ++n) {
    cSmfFile f = Load(dir, std::vector<std::uint8_t>(full.begin(), full.begin() + static_cast<long>(n)));
    EXPECT_FALSE(f.HasImage()) << n;
  }
  // The untruncated file loads, so each refusal above comes from the cut alone.
  EXPECT_TRUE(Load(dir, full).HasImage());
}
