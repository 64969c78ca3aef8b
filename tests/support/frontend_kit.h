// Test helpers of the front end: a canvas that records the drawing calls, a
// stand-in stage part for replay files, a stand-in carried definition, and
// project settings for the tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "progress/carried_definition.h"
#include "progress/menu_canvas.h"
#include "progress/project_settings.h"
#include "progress/replay.h"
#include "progress/system_time.h"

namespace testkit {

struct CanvasCall {
  std::string op;  // "window", "text", "fill", "cell", "numbers"
  int font = 0;
  int x = 0, y = 0, w = 0, h = 0;
  std::string text;
  bool operator==(const CanvasCall&) const = default;
};

class RecordingCanvas : public MenuCanvas {
 public:
  void DrawWindow(int font, int x, int y, int w, int h) override;
  void DrawText(int font, int x, int y, const std::string& text) override;
  void FillRect(int x, int y, int w, int h, int color) override;
  int BltCell(int picture, int sx, int sy, int w, int h, int x, int y) override;
  void SetPictureNumbers(int font, bool on) override;

  std::vector<CanvasCall> calls;
  // Only the "text" calls, as "x,y:text".
  std::vector<std::string> Texts() const;
};

// A stage part of a replay file: a name string, a section of bytes and the
// trailer 123456789, like the stage writer's layout in miniature.
class StubStagePart : public ReplayStagePart {
 public:
  void WriteForReplay(RecordFile& f) override;
  void Read(RecordFile& f) override;
  void Commit() override;

  std::string name = "stage";
  std::vector<std::int32_t> blocks;
  std::string pendingName;
  std::vector<std::int32_t> pendingBlocks;
  int commits = 0;
};

// A carried definition with three members (two numbers and a name) and the
// usual record body; installs itself as the factory while it lives.
class StubDefinition : public CarriedDefinition {
 public:
  std::unique_ptr<CarriedDefinition> Clone() const override;
  void Read(RecordFile& f) override;
  void Write(RecordFile& f) override;
  std::int32_t a = 0;
  std::int16_t b = 0;
  std::string name;
};
class ScopedStubDefinitions {
 public:
  ScopedStubDefinitions();
  ~ScopedStubDefinitions();
};

// Project settings for tests: a 20 x 15 map starting at (3, 4), two
// challenge stages, every ranking list on, every carry-over item on.
FrontProjectSettings TestProjectSettings();
class ScopedProjectSettings {
 public:
  explicit ScopedProjectSettings(const FrontProjectSettings& s = TestProjectSettings());
  ~ScopedProjectSettings();
};

// A fixed local time while it lives.
class ScopedLocalTime {
 public:
  explicit ScopedLocalTime(SystemTime t);
  ~ScopedLocalTime();
};
SystemTime MakeTime(int year, int month, int day, int hour, int minute, int second);

// The frames a replay plays back, counted the way playback reads them (moves
// its play position to the end).
inline int PlayedFrames(ReplayRecord& r) {
  std::int16_t keys[2];
  int n = 0;
  while (r.PlayFrame(keys) == 0) ++n;
  return n;
}

}  // namespace testkit

namespace testkit {

// A hand-built file and the offsets of every count and length word in it.
struct Fixture {
  std::vector<std::uint8_t> bytes;
  std::vector<std::size_t> countOffsets;
};

// A version 992 progress file (slot or challenge file) with distinct values
// in every member; the carried definition is the empty body.
Fixture ProgressFixture();
// A version 992 ranking file: five lists, list 0 with two used rows.
Fixture RankingFixture();
// A version 992 replay file: the stub stage part, a recording of 5 frames
// with one choice, and the progress fixture's record as snapshot.
Fixture ReplayFixture();

}  // namespace testkit
