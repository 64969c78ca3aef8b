// Writes a finished frame as a 24-bit BMP file (the --dump-frame option).
#pragma once
#include <string>

#include "platform/video/pixel_buffer.h"

// path: UTF-8, absolute or relative to the current folder. False when the
// file cannot be written.
bool WriteFrameBmp(const std::string& path, const platform::video::Frame& frame);
