// Input devices: polling, menu filters, histories, key configuration and
// the gamepad scan, over the key table and joystick snapshots.
#include <gtest/gtest.h>

#include "platform/joystick.h"
#include "platform/key_state.h"
#include "input/input_device.h"
#include "tests/support/byte_builder.h"
#include "tests/support/testkit.h"

using namespace platform;

namespace {

struct InputFixture : ::testing::Test {
  void SetUp() override {
    ClearKeys();
    Joysticks().SetCount(0);
  }
  void TearDown() override {
    ClearKeys();
    Joysticks().SetCount(0);
  }
  static InputDevice Device() {
    InputDevice d;
    d.SetDefaultButtonMasks();
    d.SetRepeat(18, 6);
    return d;
  }
};

void AttachPad(InputDevice& d, const JoystickPos& pos, bool pov = false) {
  JoystickCaps caps;
  caps.hasPov = pov;
  Joysticks().Set(0, pos, caps);
  CheckedArray<InputDevice> devs(1);
  devs[0] = d;
  JoystickScan scan;
  EnumerateJoysticks(60, devs, scan);
  d = devs[0];
}

TEST_F(InputFixture, KeyboardPollAndDirectionCodes) {
  InputDevice d = Device();
  SetKeyDown(VK_LEFT, true);
  SetKeyDown(VK_RIGHT, true);
  d.Poll(0, 3, 60);
  EXPECT_EQ(d.m_wDirection, DirLeft | DirRight);
  EXPECT_EQ(d.m_nDirCode, 5);  // both of a pair: the code stays 5
  ClearKeys();
  SetKeyDown(VK_UP, true);
  SetKeyDown(VK_LEFT, true);
  SetKeyDown('Z', true);
  SetKeyDown('F', true);
  d.Poll(0, 3, 60);
  EXPECT_EQ(d.m_nDirCode, 1);
  EXPECT_EQ(d.m_wButton, 0x81);
  d.Poll(0, 1, 60);  // gamepad only: the keyboard is not read
  EXPECT_EQ(d.m_wDirection, 0);
}

TEST_F(InputFixture, GamepadHidesKeysAndHatOnlyWhenCentred) {
  InputDevice d = Device();
  JoystickPos pos;
  pos.x = 0;  // far left
  pos.buttons = 1u << 1;
  AttachPad(d, pos, true);
  ASSERT_EQ(d.m_bJoyPresent, 1);
  EXPECT_EQ(d.m_nXLow, 21845);
  EXPECT_EQ(d.m_nXHigh, 43690);
  SetKeyDown(VK_RIGHT, true);
  SetKeyDown('Z', true);
  d.Poll(0, 3, 60);
  EXPECT_EQ(d.m_wDirection, DirLeft);  // the arrows are ignored this frame
  EXPECT_EQ(d.m_wButton, 2);            // and so are the letters
  // The hat gives a direction only while the stick is centred.
  pos = JoystickPos{};
  pos.pov = 13500;
  Joysticks().Set(0, pos, JoystickCaps{0, 65535, 0, 65535, true});
  ClearKeys();
  d.Poll(0, 3, 60);
  EXPECT_EQ(d.m_wDirection, DirDown | DirRight);
  EXPECT_EQ(d.m_nDirCode, 9);
  pos.x = 65535;
  Joysticks().Set(0, pos, JoystickCaps{0, 65535, 0, 65535, true});
  d.Poll(0, 3, 60);
  EXPECT_EQ(d.m_wDirection, DirRight);
  // A gamepad that stops answering loses its flag; the keyboard goes on.
  Joysticks().Remove(0);
  SetKeyDown(VK_UP, true);
  d.Poll(0, 3, 60);
  EXPECT_EQ(d.m_bJoyPresent, 0);
  EXPECT_EQ(d.m_wDirection, DirUp);
}

TEST_F(InputFixture, RepeatReportsFrame0Then18And24) {
  InputDevice d = Device();
  SetKeyDown(VK_DOWN, true);
  std::vector<int> reported;
  for (int frame = 0; frame < 40; ++frame) {
    d.Poll(0, 2, 60);
    d.RepeatStep();
    if (d.m_wDirection & DirDown) reported.push_back(frame);
  }
  EXPECT_EQ(reported, (std::vector<int>{0, 18, 24, 30, 36}));
}

TEST_F(InputFixture, FilterHeldReportsOnePressOnly) {
  InputDevice d = Device();
  std::vector<int> seen;
  const std::int16_t frames[] = {1, 1, 3, 3, 2, 0, 2};
  for (std::int16_t b : frames) {
    d.m_wButton = b;
    d.FilterHeld(3);
    seen.push_back(d.m_wButton);
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 0, 0, 0, 0, 0, 2}));
}

TEST_F(InputFixture, KeyHistories) {
  InputDevice d = Device();
  const std::int16_t words[] = {0, 0, 1, 1, 1, 4};
  for (std::int16_t w : words) {
    d.m_wDirection = w;
    d.UpdateKeyHistories();
  }
  // Direction history 3 (up, exact): pressed for 1 frame, released before that for 5.
  EXPECT_EQ(d.m_DirHistory[3][0].state, 1);
  EXPECT_EQ(d.m_DirHistory[3][0].count, 1);
  EXPECT_EQ(d.m_DirHistory[3][1].count, 5);
  // History 9 (any direction, by mask) has been pressed for 4 frames.
  EXPECT_EQ(d.m_DirHistory[9][0].count, 4);
  // Counts stop at the largest int.
  d.m_DirHistory[0][0] = {0, INT32_MAX};
  InputDevice::UpdateKeyHistory(d.m_DirHistory[0], 0, 4, false);
  EXPECT_EQ(d.m_DirHistory[0][0].count, INT32_MAX);
}

TEST_F(InputFixture, KeyConfigDecodesAndClamps) {
  struct Case {
    int fileBytes;
    int expectCount, expectPlayers;
  };
  // Count 1000, 5 players, in use, entry 0 from source 7, entry 1 with code 300.
  auto full = [] {
    testkit::ByteBuilder b;
    b.I32(7).I16(0x100).I16(0);
    b.I32(8).I16(300).I16(0);
    for (int i = 2; i < 12; ++i) b.I32(8).I16(static_cast<std::int16_t>('A' + i)).I16(0);
    b.I32(1000).I32(5).I32(1);
    while (b.Get().size() < 200) b.I32(1000);  // bytes past the block
    return b.Get();
  }();
  const Case cases[] = {{0, 0, 0}, {50, 0, 0}, {108, 12, 1}, {200, 12, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fileBytes);
    testkit::ScratchDir dir;
    std::vector<std::uint8_t> bytes(full.begin(), full.begin() + c.fileBytes);
    testkit::WriteFile(dir / "user_data/KeyConfig.dat", bytes);
    KeyConfig k;
    ASSERT_EQ(ReadInputConfigRecord("user_data\\KeyConfig.dat", k), 1);
    EXPECT_EQ(k.count, c.expectCount);
    EXPECT_EQ(k.players, c.expectPlayers);
    CheckedArray<InputDevice> devs(1);
    devs[0] = Device();
    SetKeyDown('E', true);
    ApplyKeyConfig(devs, k, 60);  // a bad source or code is never pressed, and nothing is read beyond the block
    if (c.fileBytes >= 108) {
      EXPECT_EQ(devs[0].m_wDirection, 0);
      EXPECT_EQ(devs[0].m_wButton, 1 << (4 - 4));  // entry 4 is 'E'
    }
    ClearKeys();
  }
  KeyConfig missing;
  testkit::ScratchDir dir;
  EXPECT_EQ(ReadInputConfigRecord("user_data\\KeyConfig.dat", missing), 0);
}

TEST_F(InputFixture, ShortFileKeepsWhatItDoesNotHold) {
  KeyConfig k;
  SetDefaultKeyAssignment(k);
  k.inUse = 1;
  testkit::ByteBuilder b;
  b.I32(8).I16('Q').I16(0);
  auto bytes = b.Get();
  k.Decode(bytes.data(), bytes.size());
  EXPECT_EQ(k.entries[0].code, 'Q');
  EXPECT_EQ(k.entries[1].code, VK_RIGHT);
  EXPECT_EQ(k.count, 12);
  EXPECT_EQ(k.inUse, 1);
  EXPECT_EQ(KeyConfig{k}.Encode().size(), 108u);
}

TEST_F(InputFixture, ConfiguredLeftWinsAndDefaultsAreNotInUse) {
  KeyConfig k;
  SetDefaultKeyAssignment(k);
  EXPECT_EQ(k.inUse, 0);
  CheckedArray<InputDevice> devs(1);
  devs[0] = Device();
  EXPECT_EQ(ApplyKeyConfig(devs, k, 60), 0);
  k.inUse = 1;
  SetKeyDown(VK_LEFT, true);
  SetKeyDown(VK_RIGHT, true);
  SetKeyDown('V', true);
  EXPECT_EQ(ApplyKeyConfig(devs, k, 60), 1);
  EXPECT_EQ(devs[0].m_wDirection, DirLeft);
  EXPECT_EQ(devs[0].m_nDirCode, 4);
  EXPECT_EQ(devs[0].m_wButton, 8);
  // A gamepad source: the device's state after its gamepad poll.
  k.entries[4] = {0, 0x100, 0};  // button 1 from device 0's left
  JoystickPos pos;
  pos.x = 0;
  AttachPad(devs[0], pos);
  ClearKeys();
  ApplyKeyConfig(devs, k, 60);
  EXPECT_EQ(devs[0].m_wButton, 1);
}

TEST_F(InputFixture, ScanWaitsFourSecondsWithoutInput) {
  CheckedArray<InputDevice> devs(1);
  devs[0] = Device();
  JoystickScan scan;
  EnumerateJoysticks(60, devs, scan);  // first call scans: nothing there
  EXPECT_EQ(devs[0].m_bJoyPresent, 0);
  Joysticks().Set(0, JoystickPos{}, JoystickCaps{});
  int framesUntilFound = 0;
  for (; framesUntilFound < 1000 && !devs[0].m_bJoyPresent; ++framesUntilFound) {
    devs[0].m_wButton = framesUntilFound == 100 ? 1 : 0;  // input restarts the countdown
    EnumerateJoysticks(60, devs, scan);
  }
  EXPECT_EQ(framesUntilFound, 101 + 240);
  // A gamepad that goes away is looked for again at once.
  EnumerateJoysticks(60, devs, scan);  // the next frame counts it
  Joysticks().Remove(0);
  devs[0].Poll(0, 1, 60);
  Joysticks().Set(0, JoystickPos{}, JoystickCaps{});
  EnumerateJoysticks(60, devs, scan);
  EXPECT_EQ(devs[0].m_bJoyPresent, 1);
}

TEST_F(InputFixture, SaveAndRestoreState) {
  InputDevice d = Device();
  d.m_wDirection = 4;
  d.m_wButton = 2;
  d.UpdateKeyHistories();
  d.m_bLatch = 1;
  InputDevice backup;
  d.SaveState(backup);
  EXPECT_EQ(backup.m_wButton, 2);
  EXPECT_EQ(backup.m_bLatch, 1);
  EXPECT_EQ(backup.m_DirHistory[3][0].state, 1);
  d.ClearKeyHistories();
  d.Reset();
  d.RestoreState(backup);
  EXPECT_EQ(d.m_wDirection, 4);
  EXPECT_EQ(d.m_DirHistory[3][0].state, 1);
}

}  // namespace
