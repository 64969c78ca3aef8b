// Bringing memory pages in before they are written.
//
// The first write to each fresh 4 KiB page of a large block is a page fault,
// and a page fault is costly (in a virtual machine many times the cost of the
// write itself). Memory that is about to be written anyway can have all its
// pages brought in with one call instead. Nothing is written here and the
// contents stay as they are; the call only makes sense for pages that will be
// written, since every page it brings in costs memory.
#pragma once
#include <cstddef>

namespace platform {

// Brings in every page that [from, from + bytes) touches, for writing. Small
// ranges (a few pages) are left to the page faults; so is all of it where the
// system cannot do this. Never fails: at worst the pages fault in as before.
void BringInPages(void* from, std::size_t bytes);

}  // namespace platform
