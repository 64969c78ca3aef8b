// Golden frames: a frame is compared exactly with a reviewed PNG under
// tests/gfx/golden. A missing golden fails. Goldens are written only when
// MORVANE_UPDATE_GOLDEN=1 is set. On a mismatch the actual, expected and
// difference images are written next to the test program (golden-out/).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/video/pixel_buffer.h"

namespace gfxtest {

std::vector<std::uint8_t> EncodePng(const platform::video::Frame& frame);
// Reads the PNGs EncodePng writes (8-bit RGB, no interlace).
std::optional<platform::video::Frame> DecodePng(const std::vector<std::uint8_t>& bytes);

::testing::AssertionResult MatchesGolden(const platform::video::Frame& frame, const std::string& name);

// Where images of failed comparisons (and previews) are written.
std::string GoldenOutDir();

}  // namespace gfxtest
