// STAND-INS: parts of other subsystems the shell calls before they exist.
// Each is the smallest thing that lets start-up, the frame step and the
// shutdown run in order; each is replaced by the real part as it lands.
//   - graphics layer: a 640x480 back buffer handed to the video presenter,
//     no pictures, palette or fonts (start-up steps 17, 20, 22, 23, 27)
//   - scenes: every scene id runs a stand-in scene that fills the screen
//     (scene_manager.cpp); the front end and the stage install theirs
//   - stage start: the stage file is loaded into the working stage record;
//     the stage scene that plays it is a stand-in
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/video/pixel_buffer.h"

namespace standin {

// --- graphics layer
bool DDInit(bool direct3D, int colorBits, bool windowed);
void DDRelease();
bool Direct3DActive();
bool Initialised();
// The back buffer; the UI thread never touches it, the game thread draws.
platform::video::Frame& BackBuffer();
void FillBackBuffer(std::uint32_t argb);
// Copies the back buffer to the presenter.
void PresentBackBuffer(bool vsync);
// What the display report says of the software devices.
struct DeviceCaps {
  double vramTotal = 256.0 * 1048576.0;
  double vramFree = 256.0 * 1048576.0;
  unsigned refreshRate = 60;
};
DeviceCaps Caps();

// --- stage start (the title scene's stage start, until the front end lands)
// Loads the stage file (which must hold a hero); false when it cannot.
bool StartStageFile(const std::string& path, int mode);

}  // namespace standin
