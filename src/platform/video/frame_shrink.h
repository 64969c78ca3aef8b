// Reducing a finished frame for a window smaller than the picture. Picking
// the nearest source pixel drops whole rows and columns, and with them the
// one-pixel lines of frames, boxes and letters; averaging keeps them.
#pragma once
#include "platform/video/pixel_buffer.h"

namespace platform::video {

// Reduces `from` to width x height (each at least 1 and no larger than the
// frame's own) into `to`: each target pixel is the average of the source
// pixels it covers, each weighted by how much of it it covers, one axis
// after the other. An axis of the same size is copied as it is. A line one
// source pixel wide always leaves its mark (lighter the more it is reduced).
void ShrinkFrame(const Frame& from, int width, int height, Frame& to);

}  // namespace platform::video
