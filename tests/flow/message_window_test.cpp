#include <gtest/gtest.h>

#include "flow/message_window.h"

namespace {

struct Vars {
  CheckedArray<std::int32_t> common, stage, chara;
  std::int32_t flow[2] = {7, -8};
  Vars() {
    common.assign(1000, 0);
    stage.assign(1000, 0);
    chara.assign(9, 0);
  }
  MessageVars Get() const { return {&common, &stage, &chara, flow}; }
};

TEST(MessageLayout, VariableCodesAndPadding) {
  Vars v;
  v.common[3] = 5;
  struct Case {
    const char* in;
    std::int32_t value;
    const char* out;
  };
  const Case cases[] = {
      {"#C3", 5, "5"},        {"#C3_3", 5, "  5"},      {"#C3_3Z", 5, "005"},     {"#C3_P", 5, "+5"},
      {"#C3_3", -5, "-  5"},  {"#c3.", 5, "5"},         {"#C3a", 5, "5a"},        {"#C0", 5, "#C0"},
      {"#Q3", 5, "#Q3"},      {"#C", 5, "#C"},          {"#C3_12", 5, " 5"},      {"#C3_P", 0, "+0"},
      {"#C999", 5, "0"},      {"#C1000", 5, "#C1000"},  {"#F1/#F2", 5, "7/-8"},   {"#F3", 5, "#F3"},
      {"#V8", 5, "0"},        {"#V9", 5, "#V9"},        {"x#S2_Z.y", 5, "x0y"},   {"#C99999999999", 5, "#C99999999999"},
  };
  for (const Case& c : cases) {
    v.common[3] = c.value;
    EXPECT_EQ(LayoutMessageText(c.in, 1, 0, nullptr, 0, v.Get()), c.out) << c.in;
  }
  // Codes are text while variable codes are off; refreshes print "?" for character and flow values.
  EXPECT_EQ(LayoutMessageText("#C3", 0, 0, nullptr, 0, v.Get()), "#C3");
  EXPECT_EQ(LayoutMessageText("#V1 #F1 #C3", 1, 0, nullptr, 1, v.Get()), "? ? 5");
}

TEST(MessageLayout, ChoiceEntries) {
  Vars v;
  std::vector<ChoiceEntry> e;
  // A double-byte character is one 16-pixel column; a line feed starts a row.
  const std::string text = "\x82\xa0#R1_D.A\n #R2_C5 #R3_S1000 #R4_V20 #R5_F9 #R6_C";
  const std::string out = LayoutMessageText(text, 0, 1, &e, 0, v.Get());
  EXPECT_EQ(out, "\x82\xa0 A\n          ");
  ASSERT_EQ(e.size(), 6u);
  EXPECT_EQ(e[0].v[kChoiceX], 16);
  EXPECT_EQ(e[0].v[kChoiceY], 0);
  EXPECT_EQ(e[0].v[kChoiceValue], 1);
  EXPECT_EQ(e[0].v[kChoiceKind], kChoiceDefault);
  EXPECT_EQ(e[1].v[kChoiceX], 16);
  EXPECT_EQ(e[1].v[kChoiceY], 16);
  EXPECT_EQ(e[1].v[kChoiceKind], kChoiceCommon);
  EXPECT_EQ(e[1].v[kChoiceIndex], 5);
  EXPECT_EQ(e[2].v[kChoiceIndex], 999);  // clamped to the stage variables that exist
  EXPECT_EQ(e[3].v[kChoiceIndex], 8);
  EXPECT_EQ(e[4].v[kChoiceIndex], 2);
  EXPECT_EQ(e[5].v[kChoiceIndex], 1);  // a missing index counts as 1
  // Choice codes stay text while choices are off.
  EXPECT_EQ(LayoutMessageText("#R1", 1, 0, &e, 0, v.Get()), "#R1");
}

TEST(MessageRequest, InputLockOnlyForKeyWaitingMessages) {
  DisplayRequest r;
  std::vector<ChoiceEntry> e(2);
  InitDisplayRequest(r, 1, 1, 0, 0, &e);
  EXPECT_EQ(r.keyDelay, 20);
  EXPECT_EQ(r.choiceCount, 2);
  InitDisplayRequest(r, 1, 1, 0, 1, nullptr);  // a follow-up message
  EXPECT_EQ(r.keyDelay, 0);
  EXPECT_EQ(r.choiceCount, 0);
  InitDisplayRequest(r, 0, 0, 60, 1, nullptr);
  EXPECT_EQ(r.keyDelay, 0);
  EXPECT_EQ(r.frames, 60);
}

TEST(MessageWindow, PositionsFixedRuleAndCountdown) {
  StageView view;
  view.SizeMap(40, 20);
  MessageEnv env;
  env.view = &view;
  MessageObject m(env);  // no font, no surfaces: measured with 16-pixel cells
  MessageParams p;
  p.text = "abcd";
  p.displayMode = 2;
  p.remainingFrames = 2;
  m.Init(p, nullptr);
  EXPECT_EQ(m.m_nWidth, 66);
  EXPECT_EQ(m.m_nHeight, 18);
  view.m_AxisX.m_dPos = 100;
  EXPECT_EQ(m.Draw(nullptr, 0), 0);
  EXPECT_EQ(m.X(), 320 - 33);
  view.m_AxisX.m_dPos = 110;  // mode 0 without the fixed flag moves with the stage
  EXPECT_EQ(m.Draw(nullptr, 0), 0);
  EXPECT_EQ(m.X(), 320 - 33 - 10);
  EXPECT_EQ(m.Draw(nullptr, 1), 0);  // frames drawn during a wait do not count here
  EXPECT_EQ(m.Draw(nullptr, 0), 1);  // a countdown of 2 frames is drawn twice

  MessageObject wide(env);
  p.text = std::string(50, 'w');
  p.keepOnScreen = 1;
  p.fixed = 1;
  p.displayMode = 1;
  wide.Init(p, nullptr);
  wide.Draw(nullptr, 0);
  EXPECT_EQ(wide.X(), 640 - wide.m_nWidth);
  EXPECT_EQ(wide.Y(), 240 - 9);

  MessageObject icon(env);
  MessageParams ip;
  ip.kind = 3;
  ip.displayMode = 2;
  ip.remainingFrames = 30;
  ip.positionMode = 7;
  ip.positionUnit = 1;
  ip.fixed = 1;
  icon.Init(ip, nullptr);
  int frames = 0, firstY = 0, lastY = 0;
  while (!icon.Draw(nullptr, 0)) {
    if (frames++ == 0) firstY = icon.Y();
    lastY = icon.Y();
  }
  EXPECT_EQ(frames, 30);
  EXPECT_EQ(firstY - lastY, 7);  // an icon rises 7 pixels over its 30 frames
}

}  // namespace
