#include "platform/pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr std::size_t kPage = 4096;

// Which pages of a mapping are in memory.
std::vector<bool> Resident(void* block, std::size_t pages) {
  std::vector<unsigned char> in(pages);
  EXPECT_EQ(mincore(block, pages * kPage, in.data()), 0);
  std::vector<bool> out(pages);
  for (std::size_t i = 0; i < pages; ++i) out[i] = in[i] & 1;
  return out;
}

// Pages come in exactly where the range touches them (whole pages at its
// ragged ends, none beyond), contents unchanged; ranges of a few pages are
// left to the page faults.
TEST(BringInPages, BringsInOnlyThePagesTheRangeTouches) {
  if (sysconf(_SC_PAGESIZE) != long(kPage)) GTEST_SKIP() << "pages are not 4 KiB here";
  struct Case {
    std::size_t from, bytes;
    std::size_t firstIn, endIn;  // pages expected in: [firstIn, endIn)
  } cases[] = {
      {0, 8 * kPage, 0, 8},                  // whole pages
      {kPage + 100, 6 * kPage, 1, 8},        // ragged at both ends
      {3 * kPage, 2 * kPage, 0, 0},          // too few pages to bother
      {5 * kPage - 1, 4 * kPage + 2, 4, 10}, // one byte into each end page
  };
  constexpr std::size_t kPages = 16;
  for (const Case& c : cases) {
    void* m = mmap(nullptr, kPages * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(m, MAP_FAILED);
    auto* bytes = static_cast<std::uint8_t*>(m);
    bytes[15 * kPage] = 7;  // one page written before: it stays as it is
    platform::BringInPages(bytes + c.from, c.bytes);
    const std::vector<bool> in = Resident(m, kPages);
#if defined(MADV_POPULATE_WRITE)
    for (std::size_t i = 0; i < 15; ++i)
      EXPECT_EQ(in[i], i >= c.firstIn && i < c.endIn) << "page " << i << " of the range from " << c.from;
#endif
    EXPECT_TRUE(in[15]);
    EXPECT_EQ(bytes[15 * kPage], 7);
    for (std::size_t i = 0; i < 15 * kPage; i += 997) ASSERT_EQ(bytes[i], 0) << i;
    munmap(m, kPages * kPage);
  }
  platform::BringInPages(nullptr, 1 << 20);  // nothing to do, and no harm
}

}  // namespace
