/*
 * Keeps a per-thread stop flag for reads on a loading thread, and reads, writes, sizes and shifts
 * byte lists stored as an int32 count followed by raw bytes.
 */
#include "stagedata/record_util.h"

#include <atomic>

namespace stagedata {

namespace {
thread_local const std::atomic<bool>* t_stop = nullptr;
}

bool StopRequested() { return t_stop && t_stop->load(std::memory_order_relaxed); }

// Saving the flag installed before lets scopes nest: the destructor puts it back.
StopScope::StopScope(const void* flag) : m_previous(t_stop) {
  t_stop = static_cast<const std::atomic<bool>*>(flag);
}

StopScope::~StopScope() { t_stop = static_cast<const std::atomic<bool>*>(m_previous); }

bool ReadByteList(CheckedArray<std::uint8_t>& list, RecordFile& f, bool keepOnEmpty) {
  std::int32_t n = 0;
  if (keepOnEmpty ? !f.ReadCountOrNone(n, 1) : !f.ReadCount(n, 1)) return false;
  if (n <= 0) {
    if (!keepOnEmpty) list.clear();
    return true;
  }
  list.resize(static_cast<std::size_t>(n));
  return f.ReadRaw(list.data(), static_cast<std::size_t>(n));
}

void WriteByteList(const CheckedArray<std::uint8_t>& list, RecordFile& f) {
  f.WriteInt32(list.Count());
  if (!list.empty()) f.WriteRaw(list.data(), list.size());
}

void SizeBytes(CheckedArray<std::uint8_t>& list, int n) { list.resize(n < 0 ? 0 : static_cast<std::size_t>(n), 0); }

void InsertByteSlot(CheckedArray<std::uint8_t>& list, int i, std::uint8_t value) {
  int n = list.Count();
  if (i < 0 || i >= n) return;
  // Runs from the end down so each entry is copied before it is overwritten: {a,b,c,d} with i 1
  // and value x becomes {a,x,b,c}.
  for (int k = n - 1; k > i; --k) list[static_cast<std::size_t>(k)] = list[static_cast<std::size_t>(k - 1)];
  list[static_cast<std::size_t>(i)] = value;
}

}  // namespace stagedata
