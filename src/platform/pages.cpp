#include "platform/pages.h"

#include <cstdint>

#include <sys/mman.h>

namespace platform {

void BringInPages(void* from, std::size_t bytes) {
#if defined(MADV_POPULATE_WRITE)
  constexpr std::uintptr_t kPage = 4096;
  // Below this the call costs about what the faults it saves do.
  constexpr std::size_t kFewest = 4 * kPage;
  if (!from || bytes < kFewest) return;
  const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(from) / kPage * kPage;
  const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(from) + bytes;
  if (end < first) return;
  const std::uintptr_t last = (end + kPage - 1) / kPage * kPage;
  // Refused (an older system, or part of the range not ours to write): the
  // pages then come in by page faults, as without this call.
  madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
  (void)from, (void)bytes;
#endif
}

}  // namespace platform
