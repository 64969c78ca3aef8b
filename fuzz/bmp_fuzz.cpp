// BMP pictures on hostile bytes: our reader (the whole file and the headers
// alone), and the graphics layer's picture paths of the player: the palette
// and the transmit colour taken from a palette picture, as start-up takes
// them from "bmp\plt\Palette.bmp", and a picture loaded into a surface and
// drawn, with its palette-index map and mirrored cells when the first input
// byte asks for them. The rest of the input is the file. The drawing mode
// is the process's (MORVANE_FUZZ_MODE: DD8, DD16_565, DD16_555, DD32, D3D16
// or D3D32; DD32, a window on a 32-bit desktop, when unset): starting the
// layer takes far longer than a picture, so it starts once.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "gfx/gfx.h"
#include "gfx/surface.h"
#include "platform/video/bmp.h"
#include "tests/support/gfx_bmp_writer.h"
#include "tests/support/gfx_modes.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using gfxtest::Mode;

Mode ModeOfProcess() {
  const char* name = std::getenv("MORVANE_FUZZ_MODE");
  for (Mode m : gfxtest::AllModes())
    if (name && std::strcmp(name, gfxtest::ModeName(m)) == 0) return m;
  if (name && *name) {
    std::fprintf(stderr, "MORVANE_FUZZ_MODE: no mode %s\n", name);
    std::exit(2);
  }
  return Mode::DD32;
}

// The layer, started on first use (so it ends before the layer's own statics).
bool LayerReady() {
  static gfxtest::GfxSession session(ModeOfProcess());
  return session.Ok();
}

// Start-up's palette and transmit colour, from the session's palette picture.
void RestorePalette() {
  const std::string pal = "bmp\\plt\\Palette.bmp";
  DDSetTransmit(pal);
  DDLoadPaletteFromFile(BasePalette, pal);
  DisplayPalette = BasePalette;
}

// Pictures of every kind the reader takes, from our BMP writer (and an
// RLE-compressed one written byte by byte).
Bytes Picture(int bits, bool topDown, bool rgb565) {
  gfxtest::BmpSpec s;
  s.width = 13;
  s.height = 7;
  s.bits = bits;
  s.topDown = topDown;
  s.rgb565 = rgb565;
  if (bits <= 8) {
    const int colours = 1 << bits;
    for (int i = 0; i < colours; ++i)
      s.table.push_back({static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i), 0});
    for (int i = 0; i < s.width * s.height; ++i) s.indices.push_back(static_cast<std::uint8_t>((i * 7) % colours));
  } else {
    for (int i = 0; i < s.width * s.height; ++i) s.rgb.push_back(i == 0 ? 0xFF00FFu : 0x102030u * static_cast<std::uint32_t>(i));
  }
  return gfxtest::EncodeBmp(s);
}

Bytes Rle8Picture() {
  // 4 x 2, RLE8: a run, an absolute run, end of line, a delta, end of picture.
  const Bytes pixels = {2, 1, 0, 3, 2, 3, 4, 0, 0, 0, 0, 2, 1, 0, 0, 0, 1};
  Bytes b = {'B', 'M'};
  auto put = [&](std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  const std::uint32_t offset = 14 + 40 + 4 * 4;
  put(offset + static_cast<std::uint32_t>(pixels.size()), 4);
  put(0, 4);
  put(offset, 4);
  put(40, 4);
  put(4, 4);
  put(2, 4);
  put(1, 2);
  put(8, 2);
  put(1, 4);  // BI_RLE8
  put(static_cast<std::uint32_t>(pixels.size()), 4);
  put(0, 4);
  put(0, 4);
  put(4, 4);
  put(0, 4);
  for (std::uint32_t c : {0x00FF00FFu, 0x000000FFu, 0x0000FF00u, 0x00FF0000u}) put(c, 4);
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

}  // namespace

std::vector<fuzzkit::Seed> fuzzkit::TargetSeeds() {
  struct Kind {
    const char* name;
    Bytes file;
  };
  const Kind kinds[] = {{"p1.bmp", Picture(1, false, false)},   {"p4.bmp", Picture(4, false, false)},
                        {"p8.bmp", Picture(8, false, false)},   {"p8_topdown.bmp", Picture(8, true, false)},
                        {"rgb555.bmp", Picture(16, false, false)}, {"rgb565.bmp", Picture(16, false, true)},
                        {"rgb24.bmp", Picture(24, false, false)},  {"rgb32.bmp", Picture(32, false, false)},
                        {"rle8.bmp", Rle8Picture()}};
  std::vector<Seed> out;
  int n = 0;
  for (const Kind& k : kinds) {
    // The first byte: the palette-index map and mirrored cells now and then.
    Bytes b{static_cast<std::uint8_t>((n % 3 == 0 ? 0x10 : 0) | (n % 4 == 1 ? 0x60 : 0))};
    b.insert(b.end(), k.file.begin(), k.file.end());
    out.push_back({k.name, b});
    ++n;
  }
  return out;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzkit::Init();
  if (size == 0) return 0;
  const std::uint8_t flags = data[0];
  const Bytes file(data + 1, data + size);

  platform::video::DecodeBmp(file);
  platform::video::DecodeBmpInfo(file);

  if (!LayerReady()) return 0;
  fuzzkit::WriteInput(file.data(), file.size(), "bmp/fuzz.bmp");
  const std::string path = "bmp\\fuzz.bmp";
  // The palette picture's path: the palette and the transmit colour.
  Palette256 palette{};
  DDLoadPaletteFromFile(palette, path);
  DDSetTransmit(path);
  // A picture as the loaders make one (the palette-index map and the mirror
  // cells of the built-in and stage pictures).
  DDSURFACEDATA sd;
  const int indexMap = (flags & 0x10) ? 1 : 0;
  const int mirror = (flags & 0x20) ? 4 : 0;
  if (DDCreateSurfaceFromFile(&sd, path, 1, nDDBpp, 1, 1, 0, indexMap, mirror, (flags & 0x40) ? mirror : 0, 0) == 0) {
    DDBltFast(&BackBuffer, 0, 0, sd.nWidth, sd.nHeight, &sd, 0, 0, 1);
  }
  DDReleaseSurface(&sd);
  RestorePalette();
  fuzzkit::Reset();
  return 0;
}
