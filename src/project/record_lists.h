// Helpers shared by the readers of this folder: nested record lists and raw
// lists inside record files. Every count is checked against the bytes left
// (RecordFile::ReadCount), so a damaged count refuses the file instead of
// allocating. A negative count refuses it too, except in the lists of the
// system data, whose format reads a count of 0 or below as none.
#pragma once
#include <cstdint>
#include <string>

#include "core/checked.h"
#include "core/record_file.h"

namespace project_io {

// The smallest body a record can have: its numeric count and its string count.
inline constexpr std::size_t kMinRecordBytes = 8;

// How a record list takes a negative count: as damage, or (the system
// data's lists) as none.
enum class NegativeCount { Refused, None };

// Reads a count and makes the list exactly that many default elements, then
// reads each element's body. False when the file is damaged.
template <class T>
bool ReadRecordList(RecordFile& f, CheckedArray<T>& list, NegativeCount negative = NegativeCount::Refused) {
  std::int32_t n = 0;
  const bool ok =
      negative == NegativeCount::None ? f.ReadCountOrNone(n, kMinRecordBytes) : f.ReadCount(n, kMinRecordBytes);
  if (!ok) return false;
  list.clear();
  list.resize(static_cast<std::size_t>(n));
  for (auto& e : list) {
    e.Read(f);
    if (!f.Ok()) return false;
  }
  return true;
}

template <class T>
void WriteRecordList(RecordFile& f, CheckedArray<T>& list) {
  f.WriteInt32(list.Count());
  for (auto& e : list) e.Write(f);
}

// A raw list of 1- or 4-byte numbers: a count above 0 resizes the list (new
// entries 0) and reads that many; 0 or less leaves the list as it was.
template <class T>
bool ReadRawList(RecordFile& f, CheckedArray<T>& list) {
  static_assert(sizeof(T) == 1 || sizeof(T) == 4);
  std::int32_t n = 0;
  if (!f.ReadCountOrNone(n, sizeof(T))) return false;
  if (n <= 0) return true;
  list.resize(static_cast<std::size_t>(n));
  return f.ReadRaw(list.data(), static_cast<std::size_t>(n) * sizeof(T));
}

template <class T>
void WriteRawList(RecordFile& f, const CheckedArray<T>& list) {
  f.WriteInt32(list.Count());
  if (!list.empty()) f.WriteRaw(list.data(), list.size() * sizeof(T));
}

// A list of strings (the system data's): the list becomes that many strings,
// each read up to its first NUL; a count of 0 or below leaves it empty.
// Carriage returns stay.
inline bool ReadStringList(RecordFile& f, CheckedArray<std::string>& list) {
  std::int32_t n = 0;
  if (!f.ReadCountOrNone(n, 4)) return false;
  list.clear();
  list.resize(static_cast<std::size_t>(n));
  for (auto& s : list) {
    if (!f.ReadString(s)) return false;
  }
  return true;
}

// Each string is cut at its first NUL (the member itself) and written whole.
inline void WriteStringList(RecordFile& f, CheckedArray<std::string>& list) {
  f.WriteInt32(list.Count());
  for (auto& s : list) {
    std::size_t nul = s.find('\0');
    if (nul != std::string::npos) s.resize(nul);
    f.WriteString(s);
  }
}

}  // namespace project_io
