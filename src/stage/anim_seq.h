// The frame-sequence player of every stage object: numbered sequences of
// {frame, duration, lock} entries, each ended by a control entry (hold,
// loop, or jump to another sequence).
#pragma once
#include <cstdint>
#include <vector>

struct AnimEntry {
  std::int32_t frame = 0;     // >= 0; negative: control code
  std::int32_t duration = 0;  // ticks; for a jump (-3) the sequence to start
  std::int32_t lock = 0;      // non-zero: a non-forced change is refused
};

inline constexpr std::int32_t kAnimHold = -1;
inline constexpr std::int32_t kAnimLoop = -2;
inline constexpr std::int32_t kAnimJump = -3;
// Any code from -4 down ends the sequence: the player stays on it and
// reports the code (the effect runners stop stepping then).
inline constexpr std::int32_t kAnimEnded = -4;

class cAnimSeq {
 public:
  // One pointer per sequence, each array read up to and including its first
  // entry with a negative frame; the table ends with a null pointer.
  void Load(const AnimEntry* const* table);
  // The same from ready-made sequences (the character's animation set).
  void LoadSequences(std::vector<std::vector<AnimEntry>> seqs);

  int SetSequence(int n, int force);
  int SetSequenceIfNew(int n, int force);
  int Step();
  int CurrentFrame() const;

 private:
  // Entry of the playing sequence, or null when the sequence or the entry
  // does not exist (a set with fewer sequences than asked, an animation
  // without frames): the player then holds still on frame 0.
  const AnimEntry* Current() const;

  std::vector<std::vector<AnimEntry>> m_Seqs;
  std::int32_t m_nSeq = 0;
  std::int32_t m_nEntry = 0;
  std::int32_t m_nTick = 0;
};
