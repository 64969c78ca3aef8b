// Starting the graphics layer in each drawing mode for tests, with a
// generated palette picture ("bmp\plt\Palette.bmp": key colour magenta at
// the top-left, the 16 x 16 colour block in rows 8..23).
#pragma once
#include <string>
#include <vector>

#include "gfx/gfx.h"
#include "platform/video/pixel_buffer.h"
#include "tests/support/gfx_bmp_writer.h"

namespace gfxtest {

enum class Mode { DD8, DD16_565, DD16_555, DD32, D3D16, D3D32 };
const char* ModeName(Mode m);
std::vector<Mode> AllModes();
inline bool IsD3D(Mode m) { return m == Mode::D3D16 || m == Mode::D3D32; }
int ModeBpp(Mode m);

// Palette entry i of the generated palette (entry 0 is the key colour).
platform::video::PaletteEntry TestPaletteEntry(int i);
inline constexpr std::uint32_t kKeyRgb = 0xFF00FF;

// Writes the palette picture under the current working folder.
void WritePalettePicture();
// An 8-bit picture over the test palette.
BmpSpec PalettedPicture(int width, int height, const std::vector<std::uint8_t>& indices);

// Starts the layer (640 x 480) in a mode: DDInit, transmit colour and palette
// from the palette picture. DDRelease when destroyed.
class GfxSession {
 public:
  explicit GfxSession(Mode mode, DDSURFACEDATA* builtins = nullptr, const PictureDesc* descs = nullptr,
                      int count = 0);
  ~GfxSession();
  GfxSession(const GfxSession&) = delete;
  GfxSession& operator=(const GfxSession&) = delete;
  bool Ok() const { return m_ok; }
  Mode GetMode() const { return m_mode; }
  // Presents the back buffer and returns the frame the presenter got.
  platform::video::Frame Present();

 private:
  Mode m_mode;
  bool m_ok = false;
};

// The colour of a pixel of a surface as 0xRRGGBB (8 bits: the palette
// number), read through a lock.
std::uint32_t Px(DDSURFACEDATA* sd, int x, int y);
// The colour a 0xRRGGBB value has once stored in the mode's surfaces.
std::uint32_t Stored(Mode m, std::uint32_t rgb);

// Ends any fade a former test left half done, as the layer does when a fade
// finishes: an immediate fade out and fade in of the current back-end (which
// draws the back buffer and, at 8 bits, leaves the screen palette at
// DisplayPalette). Call it once the session's palette is set.
void FinishFades();

}  // namespace gfxtest
