// The system report's lines, its number formats and the version table.
#include <gtest/gtest.h>

#include "shell/builtin_tables.h"
#include "shell/system_report.h"
#include "tests/support/testkit.h"

namespace {

// The CPU line has an empty brand and so two blanks in a row. A clock of 2,999,999,999 Hz is cut
// to 2999, not rounded to 3000. Totals show three decimals: 8 GiB gives 8192.000MB. The free
// values are whole numbers padded to three places, so 5 MiB gives "  5". A disk value of
// 2,147,483,647 bytes, which is 2047.999 MiB, is shown as 2048MB.
TEST(SystemReport, LinesAndNumberFormats) {
  testkit::ScratchDir dir;
  SystemInfo info;
  info.os = "Linux 6.1";
  info.cpuVendor = "GenuineIntel";
  info.cpuBrand = "";  // no brand: two blanks in a row
  info.cpuClockHz = 2999999999.0;
  info.memTotal = 8.0 * 1048576 * 1024;
  info.memFree = 5.0 * 1048576;
  info.virTotal = 2048.0 * 1048576;
  info.virFree = 700.0 * 1048576;
  info.diskFree = GetDiskFreeBytes(nullptr) >= 0 ? 2147483647 : 0;
  info.screenWidth = 1920;
  info.screenHeight = 1080;
  info.fontFace = "IPAGothic";
  info.fontWidth = 0;
  info.fontHeight = -12;
  info.fontPitchAndFamily = 34;
  ASSERT_TRUE(WriteSystemReport(info));
  EXPECT_EQ(testkit::ReportLines(), (std::vector<std::string>{
                                         "OS : Linux 6.1",
                                         "CPU : GenuineIntel  2999",
                                         "Mem Total : 8192.000MB",
                                         "Mem Free :   5MB",
                                         "Vir Total : 2048.000MB",
                                         "Vir Free : 700MB",
                                         "HD Free : 2048MB",
                                         "Display : (1920,1080)",
                                         "System Font : IPAGothic (0,-12) 34",
                                     }));
}

// Both reports are appended to the same log. The 26 lines are 5 for the DirectDraw report, then
// the Direct3D report with one line per usage entry, 11 in all.
TEST(SystemReport, DisplayReportOfBothBackEnds) {
  testkit::ScratchDir dir;
  DisplayInfo dd;
  dd.windowMode = 0;
  dd.colorBits = 16;
  dd.directDraw = true;
  dd.vramTotal = dd.vramFree = 256.0 * 1048576;
  dd.refreshRate = 60;
  WriteDisplayReport(dd, 1);
  DisplayInfo d3d;
  d3d.windowMode = 1;
  d3d.colorBits = 32;
  d3d.direct3D = true;
  d3d.d3d.directXVersion = "DirectX 9";
  d3d.d3d.textureMemMB = 256;
  Direct3DReport::Adapter a;
  a.description = "soft";
  a.driver = "d";
  a.pow2 = true;
  // The symbols follow the usage values: {0,1} prints ○ and ×, and the last entry, {2,3}, prints ？
  // and －.
  a.usage.assign(11, {0, 1});
  a.usage[10] = {2, 3};
  d3d.d3d.adapters.push_back(a);
  WriteDisplayReport(d3d, 1);
  auto lines = testkit::ReportLines();
  ASSERT_EQ(lines.size(), 5u + 2 + 2 + 5 + 1 + 11);
  EXPECT_EQ(lines[0], "Mode : Fullscreen");
  EXPECT_EQ(lines[1], "Bpp : 16");
  EXPECT_EQ(lines[2], "VRAM Total : 256.000MB");
  EXPECT_EQ(lines[4], "RR : 60");
  EXPECT_EQ(lines[5], "Mode : Window");
  EXPECT_EQ(lines[9], "---デバイス0");
  EXPECT_EQ(lines[14], "D3DPTEXTURECAPS_POW2");
  EXPECT_EQ(lines[15], "AU-SU○ AU-TE× ");
  EXPECT_EQ(lines.back(), "WR-SU？ WR-TE－ ");
}

// Build 7 is passed in every case. Known versions print a name; unknown ones print ？ with the
// numbers. The numbers handed back need not equal the input: 3.1 hands back 1.0, and 4.10 hands
// back 1.10.
TEST(SystemReport, WindowsNameTable) {
  struct Case {
    int platformId, major, minor;
    const char* csd;
    const char* name;
    int outMajor, outMinor;
  };
  const Case cases[] = {
      {0, 3, 1, "", "Windows 3.1  PID 0 Build 7", 1, 0},
      {1, 4, 10, "A", "Windows 98 A PID 1 Build 7", 1, 10},
      {1, 4, 50, "", "Windows ？ (4.50)  PID 1 Build 7", 4, 50},
      {2, 5, 1, "SP3", "Windows XP SP3 PID 2 Build 7", 5, 1},
      {2, 6, 2, "", "Windows 8.0？  PID 2 Build 7", 6, 2},
      {2, 6, 4, "", "Windows 8.X？ (6,4)  PID 2 Build 7", 6, 4},
      {2, 10, 0, "", "Windows 10.0？  PID 2 Build 7", 10, 0},
      {2, 7, 0, "", "Windows ？ (7.0)  PID 2 Build 7", 7, 0},
  };
  for (const auto& c : cases) {
    std::string s;
    int M = -1, m = -1;
    GetWindowsName(c.platformId, c.major, c.minor, c.csd, 7, &s, &M, &m);
    EXPECT_EQ(s, c.name);
    EXPECT_EQ(M, c.outMajor);
    EXPECT_EQ(m, c.outMinor);
  }
  // These two checks read the version of the running host, not a value from the table above.
  EXPECT_TRUE(IsWindowsVersionAtLeast(6, 0));
  EXPECT_FALSE(IsWindowsVersionAtLeast(11, 0));
}

// Checks fixed entries of the built-in picture, font and digit tables.
TEST(BuiltinTables, PicturesFontsAndDigits) {
  EXPECT_EQ(g_BuiltinPictures[0].szPath, "bmp\\plt\\Palette.bmp");
  EXPECT_EQ(g_BuiltinPictures[PicLoading].szPath, "bmp\\Loading.bmp");
  EXPECT_EQ(g_BuiltinPictures[PicLoading].bOptional, 1);
  EXPECT_EQ(g_BuiltinPictures[56].szPath, "背景その1.bmp");  // no folder
  EXPECT_EQ(g_BuiltinPictures[63].szPath, "背景その8.bmp");
  for (int i = 64; i < 72; ++i) EXPECT_EQ(g_BuiltinPictures[i].szPath, "E");
  EXPECT_EQ(g_BuiltinPictures[64].nBlankHeight, 960);
  EXPECT_EQ(g_BuiltinPictures[70].nBlankWidth, 1024);
  EXPECT_EQ(g_BuiltinPictures[70].nDTMemoryType, 2);
  // Alias partners: 3..21 odd to the picture before, 22..39 pairwise, 41, 44, 69.
  for (int i = 3; i <= 21; i += 2) EXPECT_EQ(g_BuiltinPictures[i].nAliasPartner, i == 3 ? 2 : i - 1);
  // Pairs share a partner: 22 and 23 point to 4, 24 and 25 to 6, and so on up to 36 and 37, which
  // point to 20.
  for (int i = 22; i <= 37; ++i) EXPECT_EQ(g_BuiltinPictures[i].nAliasPartner, 4 + ((i - 22) / 2) * 2);
  EXPECT_EQ(g_BuiltinPictures[38].nAliasPartner, 20);
  EXPECT_EQ(g_BuiltinPictures[41].nAliasPartner, 40);
  EXPECT_EQ(g_BuiltinPictures[44].nAliasPartner, 43);
  EXPECT_EQ(g_BuiltinPictures[69].nAliasPartner, 68);
  int aliased = 0;
  for (const auto& p : g_BuiltinPictures) aliased += p.nAliasPartner >= 0;
  // The total is fixed at 31, so an extra or lost partner anywhere in the table fails.
  EXPECT_EQ(aliased, 10 + 18 + 3);
  EXPECT_EQ(g_FontDescs[2].height, 30);
  EXPECT_EQ(g_FontDescs[2].cellWidth, 32);
  EXPECT_EQ(g_FontDescs[0].cacheMode, 2);
  EXPECT_EQ(g_FontDescs[1].symbolPicture, PicSymbol);
  EXPECT_EQ(g_DigitPictures[1].bTransmit, 1);
  EXPECT_EQ(g_DigitPictures[1].szPath, "");
}

}  // namespace
