// "System.ini": the byte parser's edge cases as a table.
#include <gtest/gtest.h>

#include "shell/system_ini.h"
#include "tests/support/testkit.h"

namespace {

// Boot keys with usual values, in the fixed order a system data gives them.
std::vector<SystemIniKey> DefaultSystemIniKeys() {
  // A numeric key has 0 as its first field, its value, its name and no text. FreeStage alone uses
  // 1 there, as a text key. Index 1 is WindowMode and index 8 is FreeStage.
  auto num = [](const char* k, std::int32_t v) { return SystemIniKey{0, v, k, ""}; };
  return {num("Direct3D", 2),      num("WindowMode", 0),     num("Bpp", 0),
          num("VSync", 2),         num("D3D_FontCache", 0),  num("DD_FontCache", 1),
          num("DD_VideoStretch", 0), num("ShowFps", 1),      SystemIniKey{1, 0, "FreeStage", ""},
          num("English", 0),       num("Midi_DirectMusic", 1)};
}

// result is ParseSystemIni's expected return. A null check means only the return is tested.
struct IniCase {
  const char* name;
  std::string bytes;
  int result;
  std::function<void(const SystemSettings&)> check;
};

// Each case starts from the boot defaults, so a value left unchanged equals the default; for
// example, Bpp stays 0.
SystemSettings Defaults() {
  SystemSettings s;
  SetSystemIniDefaults(s, DefaultSystemIniKeys());
  return s;
}

TEST(SystemIni, DefaultsComeFromTheBootKeys) {
  SystemSettings s = Defaults();
  EXPECT_EQ(s.direct3D, 2);
  EXPECT_EQ(s.windowMode, 0);
  EXPECT_EQ(s.vsync, 2);
  EXPECT_EQ(s.ddFontCache, 1);
  EXPECT_EQ(s.showFps, 1);
  EXPECT_EQ(s.midiDevice, 1);
  EXPECT_EQ(s.startStage, "");
  EXPECT_EQ(s.replayOn.present, 0);
  auto keys = DefaultSystemIniKeys();
  // Calling SetSystemIniDefaults again replaces the earlier defaults with the edited keys' text
  // and value.
  keys[8].text = "data\\levx\\a.levx";
  keys[1].value = 1;
  SetSystemIniDefaults(s, keys);
  EXPECT_EQ(s.startStage, "data\\levx\\a.levx");
  EXPECT_EQ(s.windowMode, 1);
}

TEST(SystemIni, EdgeCases) {
  using namespace std::string_literals;
  // The key before " = 1" still matches: its empty value reads as 0 and replaces the default of 2.
  // An AutomaticMessageProgress of 25 is lowered to 20 while 21 is kept. A PlaybackOrder of 7
  // becomes 2, and -1 leaves the entry absent. Values outside int32 clamp to INT32_MAX or
  // INT32_MIN. Without a final "Exit\n" the parse returns 0.
  const std::vector<IniCase> cases = {
      {"spaces around equals leave an empty value", "Direct3D = 1\nExit\n", 1,
       [](const SystemSettings& s) { EXPECT_EQ(s.direct3D, 0); }},
      {"a comment right after the value", "Bpp=16//comment\nExit\n", 1,
       [](const SystemSettings& s) { EXPECT_EQ(s.colorBits, 16); }},
      {"carriage returns stay out of numbers", "Bpp=16\r\nWindowMode=1\r\nExit\r\n", 1,
       [](const SystemSettings& s) {
         EXPECT_EQ(s.colorBits, 16);
         EXPECT_EQ(s.windowMode, 1);
       }},
      {"one-character start stage is not taken", "FreeStage=a\nExit\n", 1,
       [](const SystemSettings& s) { EXPECT_EQ(s.startStage, ""); }},
      {"start stage of a CR LF file", "FreeStage=data\\levx\\s.levx\r\nExit\r\n", 1,
       [](const SystemSettings& s) { EXPECT_EQ(s.startStage, "data\\levx\\s.levx"); }},
      {"start stage of 260 bytes is not taken", "FreeStage=" + std::string(260, 'x') + "\nExit\n", 1,
       [](const SystemSettings& s) { EXPECT_EQ(s.startStage, ""); }},
      {"replay order 7 counts as 2", "Replay_PlaybackOrder=7\nExit\n", 1,
       [](const SystemSettings& s) {
         EXPECT_EQ(s.replayOrder.present, 1);
         EXPECT_EQ(s.replayOrder.value, 2);
       }},
      {"replay order -1 stays absent", "Replay_PlaybackOrder=-1\nExit\n", 1,
       [](const SystemSettings& s) { EXPECT_EQ(s.replayOrder.present, 0); }},
      {"message progress 21 and 25", "Replay_AutomaticMessageProgress=25\nReplay_On=0\nExit\n", 1,
       [](const SystemSettings& s) {
         EXPECT_EQ(s.replayMessageProgress.value, 20);
         EXPECT_EQ(s.replayOn.present, 1);
         EXPECT_EQ(s.replayOn.value, 0);
       }},
      {"message progress 21 kept", "Replay_AutomaticMessageProgress=21\nExit\n", 1,
       [](const SystemSettings& s) { EXPECT_EQ(s.replayMessageProgress.value, 21); }},
      {"Exit without a line feed fails", "Bpp=16\nExit", 0, nullptr},
      {"no Exit fails", "Bpp=16\n", 0, nullptr},
      {"empty file fails", "", 0, nullptr},
      {"a NUL byte ends the file", "Bpp=8\n\0garbage"s, 1, [](const SystemSettings& s) { EXPECT_EQ(s.colorBits, 8); }},
      {"a NUL inside a key ends the file", "Bpp=8\nWindow\0Mode=1\n"s, 1,
       [](const SystemSettings& s) { EXPECT_EQ(s.windowMode, 0); }},
      {"a NUL inside a value ends that value only", "Bpp=16\0\nWindowMode=1\nExit\n"s, 1,
       [](const SystemSettings& s) {
         EXPECT_EQ(s.colorBits, 16);
         EXPECT_EQ(s.windowMode, 1);
       }},
      {"a file that ends right after a NUL in a value fails", "Bpp=16\0"s, 0, nullptr},
      {"keys are case-sensitive", "bpp=16\nExit\n", 1, [](const SystemSettings& s) { EXPECT_EQ(s.colorBits, 0); }},
      {"rest of the line after a blank is a new key", "Bpp=16 VSync=0\nExit\n", 1,
       [](const SystemSettings& s) {
         EXPECT_EQ(s.colorBits, 16);
         EXPECT_EQ(s.vsync, 0);
       }},
      {"a number saturates", "WindowMode=99999999999999\nShowFps=-99999999999999\nExit\n", 1,
       [](const SystemSettings& s) {
         EXPECT_EQ(s.windowMode, INT32_MAX);
         EXPECT_EQ(s.showFps, INT32_MIN);
       }},
      {"not a number is 0", "VSync=abc\nExit\n", 1, [](const SystemSettings& s) { EXPECT_EQ(s.vsync, 0); }},
      {"an over-long key is cut, not a crash", std::string(5000, 'K') + "=1\nExit\n", 1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SystemSettings s = Defaults();
    // Each case gets a fresh copy of the defaults and a fresh key list, so no case sees changes
    // from another.
    EXPECT_EQ(ParseSystemIni(c.bytes, s, DefaultSystemIniKeys()), c.result);
    if (c.check) c.check(s);
  }
}

TEST(SystemIni, LineLimitCountsAsRead) {
  std::string many;
  for (int i = 0; i < 10000; ++i) many += "x\n";
  // Reading stops after 10,000 lines. The parse still returns 1 with no Exit line, and Bpp keeps
  // its default of 0.
  many += "Bpp=16\n";  // line 10,001: never read
  SystemSettings s = Defaults();
  EXPECT_EQ(ParseSystemIni(many, s, DefaultSystemIniKeys()), 1);
  EXPECT_EQ(s.colorBits, 0);
}

TEST(SystemIni, MissingFileFails) {
  testkit::ScratchDir dir;
  SystemSettings s = Defaults();
  // The file does not exist yet, so the read returns 0.
  EXPECT_EQ(ReadSystemIni("System.ini", s, DefaultSystemIniKeys()), 0);
  // The file is written with a lower-case name and is then found under "System.ini", so the name
  // matches without regard to case.
  testkit::WriteText(dir / "system.ini", "Bpp=32\nExit\n");
  EXPECT_EQ(ReadSystemIni("System.ini", s, DefaultSystemIniKeys()), 1);
  EXPECT_EQ(s.colorBits, 32);
}

}  // namespace
