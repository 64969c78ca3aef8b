/*
 * Test doubles and scoped settings for the front-end tests. RecordingCanvas keeps each draw as an
 * entry tagged with an op name, so a test can compare what a scene drew. StubStagePart and
 * StubDefinition write and read small records through RecordFile. The stage part holds what it
 * read as pending until Commit. The Scoped types set a process-wide factory, project settings or
 * local-time variable in their constructor and clear it in their destructor, so each must outlive
 * the code under test.
 */
#include "tests/support/frontend_kit.h"

#include <cstdio>
#include <cstdlib>

#include "core/record_file.h"

namespace testkit {

void RecordingCanvas::DrawWindow(int font, int x, int y, int w, int h) { calls.push_back({"window", font, x, y, w, h, ""}); }
void RecordingCanvas::DrawText(int font, int x, int y, const std::string& text) {
  calls.push_back({"text", font, x, y, 0, 0, text});
}
void RecordingCanvas::FillRect(int x, int y, int w, int h, int color) {
  calls.push_back({"fill", color, x, y, w, h, ""});
}
// The source corner goes into the text field as "sx,sy", so a test can check which cell was
// copied; the result is always 0.
int RecordingCanvas::BltCell(int picture, int sx, int sy, int w, int h, int x, int y) {
  calls.push_back({"cell", picture, x, y, w, h, std::to_string(sx) + "," + std::to_string(sy)});
  return 0;
}
void RecordingCanvas::SetPictureNumbers(int font, bool on) { calls.push_back({"numbers", font, 0, 0, 0, 0, on ? "on" : "off"}); }

// Only "text" entries are kept; for example, "Hi" drawn at (10, 20) becomes "10,20:Hi".
std::vector<std::string> RecordingCanvas::Texts() const {
  std::vector<std::string> out;
  for (const auto& c : calls) {
    if (c.op == "text") out.push_back(std::to_string(c.x) + "," + std::to_string(c.y) + ":" + c.text);
  }
  return out;
}

void StubStagePart::WriteForReplay(RecordFile& f) {
  f.WriteString(name);
  f.WriteInt32(static_cast<std::int32_t>(blocks.size()));
  for (auto b : blocks) f.WriteInt32(b);
  f.WriteInt32(123456789);
}

// The pending fields are cleared first, so a read that stops early leaves them partial or empty
// while name and blocks stay as they were until Commit.
void StubStagePart::Read(RecordFile& f) {
  pendingName.clear();
  pendingBlocks.clear();
  if (!f.ReadString(pendingName)) return;
  std::int32_t n = 0;
  if (!f.ReadCount(n, 4)) return;
  for (std::int32_t i = 0; i < n; ++i) {
    std::int32_t b = 0;
    if (!f.ReadInt32(b)) return;
    pendingBlocks.push_back(b);
  }
  std::int32_t trailer = 0;
  // Fail is called only when a trailer was read and differs from the value WriteForReplay writes.
  if (f.ReadInt32(trailer) && trailer != 123456789) f.Fail("stage trailer missing");
}

void StubStagePart::Commit() {
  name = pendingName;
  blocks = pendingBlocks;
  ++commits;
}

std::unique_ptr<CarriedDefinition> StubDefinition::Clone() const { return std::make_unique<StubDefinition>(*this); }

// The counts must be exactly 2 and 1, as Write puts them; any other count fails the record and
// stops reading.
void StubDefinition::Read(RecordFile& f) {
  std::int32_t n = 0, s = 0;
  if (!f.ReadInt32(n)) return;
  if (n != 2) {
    f.Fail("stub definition: numeric count");
    return;
  }
  if (!f.ReadInt32(a) || !f.ReadInt16(b) || !f.ReadInt32(s)) return;
  if (s != 1) {
    f.Fail("stub definition: string count");
    return;
  }
  f.ReadString(name);
}

void StubDefinition::Write(RecordFile& f) {
  f.WriteInt32(2);
  f.WriteInt32(a);
  f.WriteInt16(b);
  f.WriteInt32(1);
  f.WriteString(name);
}

ScopedStubDefinitions::ScopedStubDefinitions() {
  SetCarriedDefinitionFactory([] { return std::make_unique<StubDefinition>(); });
}
ScopedStubDefinitions::~ScopedStubDefinitions() { SetCarriedDefinitionFactory({}); }

// findStageEntry reports 1 for any stage, name and position.
FrontProjectSettings TestProjectSettings() {
  FrontProjectSettings s;
  s.mapWidth = 20;
  s.mapHeight = 15;
  s.mapStartX = 3;
  s.mapStartY = 4;
  s.challengeCount = 2;
  s.initialLives = {3, 5, 7};
  s.restoreCommonOnRetry = {1, 0, 1, 0};
  for (auto& kind : s.rankingEnabled) kind.fill(1);
  s.carryOverEnabled.fill(1);
  s.replayRecording = 1;
  s.findStageEntry = [](const std::string&, int, int, int) { return 1; };
  return s;
}

ScopedProjectSettings::ScopedProjectSettings(const FrontProjectSettings& s) { SetFrontProjectSettings(s); }
ScopedProjectSettings::~ScopedProjectSettings() { SetFrontProjectSettings(FrontProjectSettings{}); }

// For example, MakeTime(2009, 3, 15, 21, 5, 2) becomes "2009-03-15 21:05:02"; the weekday is not
// passed on.
ScopedLocalTime::ScopedLocalTime(SystemTime t) {
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                t.wSecond);
  setenv("MORVANE_TEST_LOCAL_TIME", text, 1);
}
ScopedLocalTime::~ScopedLocalTime() { unsetenv("MORVANE_TEST_LOCAL_TIME"); }

// The weekday is worked out from the date rather than taken as an argument.
SystemTime MakeTime(int year, int month, int day, int hour, int minute, int second) {
  SystemTime t;
  t.wYear = static_cast<std::int16_t>(year);
  t.wMonth = static_cast<std::int16_t>(month);
  t.wDayOfWeek = static_cast<std::int16_t>(DayOfWeek(year, month, day));
  t.wDay = static_cast<std::int16_t>(day);
  t.wHour = static_cast<std::int16_t>(hour);
  t.wMinute = static_cast<std::int16_t>(minute);
  t.wSecond = static_cast<std::int16_t>(second);
  return t;
}

}  // namespace testkit
