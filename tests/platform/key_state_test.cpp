#include <gtest/gtest.h>

#include "platform/key_state.h"

using namespace platform;

// Key messages name Shift and Control without their side, as the dialogs'
// keyboard hook expects them; the key state keeps the side and the
// either-side code.
TEST(KeyState, MessagesNameShiftAndControlWithoutTheirSide) {
  const struct {
    int vk, message;
  } cases[] = {{VK_LCONTROL, VK_CONTROL}, {VK_RCONTROL, VK_CONTROL}, {VK_LSHIFT, VK_SHIFT},
               {VK_RSHIFT, VK_SHIFT},     {VK_LMENU, VK_LMENU},      {VK_F1, VK_F1},
               {'A', 'A'}};
  for (const auto& c : cases) EXPECT_EQ(MessageKeyOf(c.vk), c.message) << c.vk;
  ClearKeys();
  SetKeyDown(VK_RCONTROL, true);
  EXPECT_TRUE(IsKeyDown(VK_RCONTROL));
  EXPECT_TRUE(IsKeyDown(VK_CONTROL));
  EXPECT_FALSE(IsKeyDown(VK_LCONTROL));
  SetKeyDown(VK_RCONTROL, false);
  EXPECT_FALSE(IsKeyDown(VK_CONTROL));
}
