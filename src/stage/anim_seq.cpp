/*
 * Plays numbered frame sequences tick by tick. Load or LoadSequences resets the position to
 * sequence 0 and entry 0, and SetSequence switches to another sequence. Each Step counts a tick
 * and, at the entry's duration, moves to the next entry and follows any control entry. Current
 * guards every index, so a bad sequence number yields frame 0.
 */
#include "stage/anim_seq.h"

void cAnimSeq::Load(const AnimEntry* const* table) {
  // A null table keeps the loaded sequences and the current position.
  if (!table) return;
  m_nSeq = m_nEntry = m_nTick = 0;
  m_Seqs.clear();
  for (const AnimEntry* const* p = table; *p; ++p) {
    std::vector<AnimEntry> seq;
    for (const AnimEntry* e = *p;; ++e) {
      // The terminating control entry is copied as well, so Step can act on it.
      seq.push_back(*e);
      if (e->frame < 0) break;
    }
    m_Seqs.push_back(std::move(seq));
  }
}

void cAnimSeq::LoadSequences(std::vector<std::vector<AnimEntry>> seqs) {
  m_nSeq = m_nEntry = m_nTick = 0;
  m_Seqs = std::move(seqs);
}

const AnimEntry* cAnimSeq::Current() const {
  if (m_nSeq < 0 || static_cast<std::size_t>(m_nSeq) >= m_Seqs.size()) return nullptr;
  const auto& seq = m_Seqs[static_cast<std::size_t>(m_nSeq)];
  if (m_nEntry < 0 || static_cast<std::size_t>(m_nEntry) >= seq.size()) return nullptr;
  return &seq[static_cast<std::size_t>(m_nEntry)];
}

int cAnimSeq::SetSequence(int n, int force) {
  const AnimEntry* e = Current();
  // Refused with 0 only when the current entry is locked and force is 0; n is not checked, and an
  // unknown sequence just shows frame 0.
  if (!force && e && e->lock) return 0;
  m_nSeq = n;
  m_nEntry = 0;
  m_nTick = 0;
  return 1;
}

int cAnimSeq::SetSequenceIfNew(int n, int force) {
  if (n == m_nSeq) return 1;
  return SetSequence(n, force);
}

int cAnimSeq::Step() {
  if (m_Seqs.empty()) return 0;
  const AnimEntry* e = Current();
  // A missing sequence or a sequence that holds only its control entry has
  // no frame to show: hold frame 0 instead of stepping past the end.
  if (!e) return 0;
  if (e->frame < 0) return e->frame <= kAnimEnded ? e->frame : 0;
  ++m_nTick;
  // Example: entries {5,3},{6,2},{loop} show frame 5 for three Steps and frame 6 for two, then
  // return to frame 5.
  if (m_nTick >= e->duration) {
    m_nTick = 0;
    ++m_nEntry;
    const AnimEntry* next = Current();
    // Running past the end happens only when a sequence has no terminating entry, which only
    // LoadSequences allows; the player then wraps to the first entry.
    if (!next) {
      m_nEntry = 0;
      return 0;
    }
    if (next->frame == kAnimJump) {
      // A jump is always forced, so a lock cannot stop it; its duration field names the next
      // sequence.
      SetSequence(next->duration, 1);
    } else if (next->frame == kAnimLoop) {
      m_nEntry = 0;
    } else if (next->frame == kAnimHold) {
      // A hold steps back to the last frame entry, which then repeats its duration without end.
      --m_nEntry;
    }
  }
  return CurrentFrame();
}

int cAnimSeq::CurrentFrame() const {
  const AnimEntry* e = Current();
  if (!e) return 0;
  if (e->frame < 0) return e->frame <= kAnimEnded ? e->frame : 0;
  return e->frame;
}
