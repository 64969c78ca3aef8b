// Small helpers shared by the stage data records: unsigned index checks,
// list reading with checked counts, the inherit-flag insertion and the
// cooperative stop of a read that runs on the loading thread.
#pragma once
#include <cstdint>

#include "core/checked.h"
#include "core/record_file.h"

namespace stagedata {

// An index compared as unsigned against a list size: a negative index is
// never below it.
inline bool IndexBelow(std::int64_t index, std::int64_t count) {
  return static_cast<std::uint32_t>(index) < static_cast<std::uint32_t>(count < 0 ? 0 : count);
}

// Files before 219 numbered the pictures of graphic kind 3 from 0; they
// start at 1 now (held at the last one, 119). Blocks, characters and items
// all carry that picture reference.
inline void UpgradeGraphicBefore219(int fileVersion, std::int8_t graphicKind, std::int16_t& graphic) {
  if (fileVersion < 219 && graphicKind == 3) {
    graphic = static_cast<std::int16_t>(graphic + 1);
    if (graphic > 119) graphic = 119;
  }
}

// A definition's template reference whose index lies past its palette (when
// the kind names one) is cleared to "no template".
template <class Palette>
void ClearBadTemplate(std::int8_t& kind, std::int16_t& index, const Palette* palette) {
  if (palette && !IndexBelow(index, palette->Count())) {
    kind = 0;
    index = 0;
  }
}

// Minimum bytes of one element body in a file (the word N and the word S of
// a record body, plus the counts an element always carries), used to refuse
// counts that the bytes left cannot hold before anything is allocated.
inline constexpr std::size_t kMinRecordBody = 8;

// True once the current thread's read was asked to stop (a WM_QUIT taken by
// the thread that waits for the loading thread).
bool StopRequested();

// Installs a stop flag for the reads of the current thread while it lives.
class StopScope {
 public:
  explicit StopScope(const void* flag);  // a const std::atomic<bool>*
  ~StopScope();
  StopScope(const StopScope&) = delete;
  StopScope& operator=(const StopScope&) = delete;

 private:
  const void* m_previous;
};

// Whether the current thread's read was asked to stop; the file then fails
// as stopped.
inline bool ReadStopped(RecordFile& f) {
  if (!StopRequested()) return false;
  f.Stop();
  return true;
}

// Reads int32 n and n element bodies into list (emptied, then n default
// elements made by makeDefault). False when the file failed. A stop is
// looked at before every element made or read: thousands of elements take
// a while to make on a slow machine, and the program waits for a stopped
// read only a bounded time when it closes.
template <class T, class Make>
bool ReadList(CheckedArray<T>& list, RecordFile& f, std::size_t minBytesEach, Make makeDefault) {
  std::int32_t n = 0;
  if (!f.ReadCount(n, minBytesEach)) return false;
  if (ReadStopped(f)) return false;
  list.clear();
  list.reserve(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) {
    if (ReadStopped(f)) return false;
    list.push_back(makeDefault());
  }
  for (std::int32_t i = 0; i < n; ++i) {
    if (ReadStopped(f)) return false;
    list[static_cast<std::size_t>(i)].Read(f);
    if (!f.Ok()) return false;
  }
  return true;
}

template <class T>
bool ReadList(CheckedArray<T>& list, RecordFile& f, std::size_t minBytesEach) {
  return ReadList(list, f, minBytesEach, [] { return T(); });
}

template <class T>
void WriteList(CheckedArray<T>& list, RecordFile& f) {
  f.WriteInt32(list.Count());
  for (auto& e : list) e.Write(f);
}

// int32 n and n bytes into a byte list. With keepOnEmpty a count of 0 or
// less leaves the list as it was; otherwise 0 empties it and a negative
// count refuses the file.
bool ReadByteList(CheckedArray<std::uint8_t>& list, RecordFile& f, bool keepOnEmpty);
void WriteByteList(const CheckedArray<std::uint8_t>& list, RecordFile& f);

// Resizes a byte list to n (new entries 0, surplus dropped).
void SizeBytes(CheckedArray<std::uint8_t>& list, int n);
// Inserts a slot at i keeping the length: entries i .. n-2 move up by one,
// the last is lost, entry i gets value.
void InsertByteSlot(CheckedArray<std::uint8_t>& list, int i, std::uint8_t value);

}  // namespace stagedata
