#include "tests/support/byte_builder.h"
#include "tests/support/frontend_kit.h"

namespace testkit {
namespace {

// Count or length word: remembers where it is.
void Count(ByteBuilder& b, Fixture& fx, std::int32_t n) {
  fx.countOffsets.push_back(b.Size());
  b.I32(n);
}
void Text(ByteBuilder& b, Fixture& fx, const std::string& s) {
  fx.countOffsets.push_back(b.Size());
  b.Str(s);
}

// The progress record's body and extras (no version word).
void ProgressBody(ByteBuilder& b, Fixture& fx) {
  const std::int32_t numbers[40] = {
      1,     // carry-over stored
      5, 6,  // map x, y
      1,     // point kind
      2,     // clear count
      1,     // in-stage flag
      1, 7, -3,  // variation on, variable, value
      12, 2,     // stage number, area
      4, 3,      // lives at entry, lives
      150, 1200, 900,  // stage score, score, best-score total
      45, 12345,       // time-left total, play-time total
      30, 10,          // HP total, SP total
      1, 3,            // first-area flag, next area
      8, 1,            // stage music, loop
      2, 0,            // map facing, returning flag
      4, 6,            // previous map x, y
      2,               // challenges open
      5, 1000,         // lives backup, score backup
      7, 1,            // save slot, auto-save
      1, 3,            // ranking panel, ranking list
      1, 9, 10, 1,     // next entry pending, x, y, facing
      1,               // clear-command flag
  };
  Count(b, fx, 40);
  for (auto n : numbers) b.I32(n);
  Count(b, fx, 4);
  Text(b, fx, "Stage01.");
  Text(b, fx, "Stage01_c007_-3.");
  Text(b, fx, "Stage02-1.levx_992");
  Text(b, fx, "abc");
  // save time: 2009-03-15 (Sunday) 21:05:02.000
  b.I16(2009).I16(3).I16(0).I16(15).I16(21).I16(5).I16(2).I16(0);
  Count(b, fx, 3);  // carry-over flags
  b.I32(1).I32(0).I32(1);
  Count(b, fx, 1);  // carried characters
  Count(b, fx, 5);
  b.I32(11).I32(12).I32(13).I32(14).I32(15);
  Count(b, fx, 0);
  Count(b, fx, 0);  // the empty definition: N = 0, S = 0
  Count(b, fx, 0);
  Count(b, fx, 1);  // stage scores
  Count(b, fx, 4);
  b.I32(1).I32(7).I32(-3).I32(900);
  Count(b, fx, 2);
  Text(b, fx, "Stage01.");
  Text(b, fx, "Stage01_c007_-3.");
  Count(b, fx, 2);  // challenge list
  Count(b, fx, 2);
  b.I32(1).I32(500);
  Count(b, fx, 0);
  Count(b, fx, 2);
  b.I32(0).I32(0);
  Count(b, fx, 0);
  Count(b, fx, 3);  // cleared flags
  b.I32(1).I32(1).I32(0);
  Count(b, fx, 2);  // common values
  b.I32(42).I32(-7);
  Count(b, fx, 1);  // common-value backup
  b.I32(99);
}

}  // namespace

Fixture ProgressFixture() {
  Fixture fx;
  ByteBuilder b;
  b.I32(992);
  ProgressBody(b, fx);
  fx.bytes = b.Get();
  return fx;
}

Fixture RankingFixture() {
  Fixture fx;
  ByteBuilder b;
  b.I32(992);
  Count(b, fx, 0);  // N
  Count(b, fx, 0);  // S
  Count(b, fx, 5);  // lists
  const int order[5] = {1, 1, 0, 1, 1};
  for (int l = 0; l < 5; ++l) {
    Count(b, fx, 1);
    b.I32(order[l]);
    Count(b, fx, 0);
    Count(b, fx, 20);
    for (int r = 0; r < 20; ++r) {
      const bool used = l == 0 && r < 2;
      Count(b, fx, 2);
      b.I32(used ? 1 : 0).I32(used ? (r == 0 ? 5000 : 300) : 0);
      Count(b, fx, 1);
      Text(b, fx, used ? (r == 0 ? "ABC" : "xyz") : "");
    }
  }
  fx.bytes = b.Get();
  return fx;
}

Fixture ReplayFixture() {
  Fixture fx;
  ByteBuilder b;
  b.I32(992);
  // stage part
  Text(b, fx, "stage");
  Count(b, fx, 2);
  b.I32(10).I32(20);
  b.I32(123456789);
  // replay record: seed 77, cleared 1; frames dir 0,0,1,1,1 buttons 0,2,2,2,0; choice 2
  Count(b, fx, 2);
  b.I32(77).I32(1);
  Count(b, fx, 0);
  Count(b, fx, 2);
  b.I16(0).I16(1);
  Count(b, fx, 3);
  b.I16(0).I16(2).I16(0);
  Count(b, fx, 1);
  b.I32(2);
  Count(b, fx, 2);
  b.I32(2).I32(3);
  Count(b, fx, 3);
  b.I32(1).I32(3).I32(1);
  ProgressBody(b, fx);
  fx.bytes = b.Get();
  return fx;
}

}  // namespace testkit
