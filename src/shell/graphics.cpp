#include "shell/graphics.h"

#include <cstdio>
#include <cstdlib>

#include "gfx/effects.h"
#include "gfx/surface.h"
#include "core/report.h"
#include "core/thread.h"
#include "platform/clock.h"
#include "core/timing.h"
#include "platform/video/display_clock.h"
#include "platform/video/presenter.h"
#include "project/option_tables.h"
#include "project/system_data.h"
#include "shell/main_window.h"
#include "shell/scene_manager.h"
#include "shell/shell_state.h"
#include "shell/system_ini.h"
#include "shell/trace_log.h"

std::array<DDSURFACEDATA, BuiltinPictureCount> g_BuiltinSurfaces;
std::array<PictureDesc, BuiltinPictureCount> g_BuiltinDescs;
// Never destroyed: a font unregisters itself from the layer's lists, which
// may already be gone when the program's statics end.
std::array<Font, GlobalFontCount>& g_Fonts = *new std::array<Font, GlobalFontCount>();
std::array<DDSURFACEDATA, GlobalFontCount> g_DigitSurfaces;

namespace {

DisplayOffer g_offer;
std::array<PictureDesc, GlobalFontCount> g_digitDescs;
std::array<FontDesc, GlobalFontCount> g_fontDescs;

// A testing aid (MORVANE_TEST_VIDEO_MEMORY=MB): the display device has that
// many megabytes of video memory (1 to 65536), as a smaller video card
// would; unset or malformed, the default.
std::int64_t VideoMemoryFromEnvironment(std::int64_t fallback) {
  const char* v = std::getenv("MORVANE_TEST_VIDEO_MEMORY");
  long long mb = 0;
  char rest = 0;
  if (!v || std::sscanf(v, "%lld%c", &mb, &rest) != 1 || mb < 1 || mb > 65536) return fallback;
  return static_cast<std::int64_t>(mb) << 20;
}

// The core pacer in the layer's shape: the Direct3D present paces through it.
// On frame time the frame wait before the step has paced the frame already.
BOOL PaceFrame(unsigned fps, BOOL show, DDSURFACEDATA* glyphSheet) {
  if (platform::FrameTime()) return TRUE;
  return FramePacer(fps, show != 0, glyphSheet) ? TRUE : FALSE;
}

// Waits for the first refresh of the display that comes once the frame is
// ready; true when the frame is shown at it. On frame time the frame wait
// before the step has paced the frame already, and nothing waits for a
// display.
bool WaitForDisplay() {
  if (platform::FrameTime()) return false;
  while (!platform::video::TheDisplay().RefreshDue()) {
    if (ThreadStopRequested()) return false;
    platform::PaceMs(1);
  }
  return true;
}

// The trace's wall clock for a reading of the platform clock, through one
// offset for the whole run: the shown lines keep the distances the
// display's clock saw to the millisecond.
long long TraceMsOf(std::uint32_t clockMs) {
  static const std::uint32_t clockRef = platform::NowMs();
  static const long long traceRef = TraceWallMs();
  return traceRef + static_cast<std::int32_t>(clockMs - clockRef);
}

// The trace's line for a frame shown at a refresh of the display: the
// frame, the refresh, when the wait for it ended (the refresh was taken)
// and when the frame was ready (the display picked the refresh from then).
void TraceShown() {
  const platform::video::DisplayClock::Shown s = platform::video::TheDisplay().LastShown();
  char line[128];
  std::snprintf(line, sizeof line, "shown %lld refresh=%llu wall=%lld ready=%lld",
                static_cast<long long>(g_SceneManager.m_nFramesRun.load()),
                static_cast<unsigned long long>(s.refresh), TraceMsOf(s.shownMs), TraceMsOf(s.readyMs));
  TraceLine(line);
}

}  // namespace

PictureDesc ToPictureDesc(const BuiltinPictureRow& r) {
  PictureDesc d;
  d.Set(r.szPath, r.bTransmit, r.nDDMemory, r.nDTMemoryType, r.bAlias, r.bPalIndexMap, r.bOptional, r.nMirrorW,
        r.nMirrorH, r.nBlankWidth, r.nBlankHeight);
  return d;
}

FontDesc ToFontDesc(const FontRow& r) {
  FontDesc d;
  d.szFace = r.faceName;
  d.nCharWidth = r.charWidth;
  d.nHeight = r.height;
  d.nCellWidth = r.cellWidth;
  d.nCellHeight = r.cellHeight;
  d.nColor = r.colour;
  d.bShadow = r.shadow;
  d.nUnused = r.unread;
  d.nWindowPicture = r.windowPicture;
  d.nFrameThick = r.frameThickness;
  d.nFrameColor = r.frameColour;
  d.nSymbolPicture = r.symbolPicture;
  d.nCacheMode = r.cacheMode;
  return d;
}

void SetDisplayOffer(const DisplayOffer& offer) { g_offer = offer; }
const DisplayOffer& GetDisplayOffer() { return g_offer; }

bool StartGraphics(int* direct3D, int colorBits, int vsync, int windowed, void (*showWindow)()) {
  GfxPlatformOptions o;
  o.desktopBpp = g_offer.desktopDepth;
  o.use555 = 0;
  o.driverDdiVersion = 9;
  o.displayRefreshRate = g_offer.refreshRate;
  o.videoMemoryBytes = VideoMemoryFromEnvironment(o.videoMemoryBytes);
  SetGfxPlatformOptions(o);
  // The colour animation and its tints begin from their first phase.
  ResetAnimatePalette();
  SetGfxFramePacer(PaceFrame);
  FramePacerHooks hooks;
  hooks.direct3dActive = [] { return lpDTCon != nullptr; };
  hooks.drawText = [](const void* sheet, int x, int y, const std::string& text) {
    BitmapFontText::Draw(&BackBuffer, x, y, 8, 16, static_cast<DDSURFACEDATA*>(const_cast<void*>(sheet)), text);
  };
  SetFramePacerHooks(std::move(hooks));

  for (int i = 0; i < BuiltinPictureCount; ++i) g_BuiltinDescs[i] = ToPictureDesc(g_BuiltinPictures[i]);
  auto init = [&](int d3d) {
    return DDInit(d3d, platform::WindowHost::MainWindowHandle, 640, 480, colorBits, vsync, windowed, 1, 60, vsync,
                  g_BuiltinSurfaces.data(), g_BuiltinDescs.data(), BuiltinPictureCount) != 0;
  };
  bool ok = init(*direct3D != 0 ? 1 : 0);
  if (!ok && *direct3D != 0) {
    DDRelease();
    *direct3D = 0;
    if (showWindow) showWindow();
    ok = init(0);
  }
  if (!ok) {
    ReportPrintfBoth("DDInit失敗");
    return false;
  }
  if (lpDTCon) {
    lpDTCon->strTextureError =
        "テクスチャの作成に失敗しました！\nビデオカードの性能が十分ではないかもしれません。\n"
        "System.iniファイルで「Direct3D=0」に変更してDirect3Dを無効にすれば改善される可能性があります。";
    LinkAliasPictures();
  }
  // Full screen, boxes show through the layer's own box (it lets the screen
  // show the box, then takes the screen back).
  if (!windowed) {
    SetFullScreenBoxHandler([](const std::string& text, const std::string& caption, std::uint32_t type) {
      DialogPointer(true);
      const int shown = DDMesBox(text.c_str(), caption.c_str(), type) ? 1 : 0;
      DialogPointer(false);
      return shown;
    });
  }
  return true;
}

void LinkAliasPictures() {
  if (!lpDTCon) return;
  for (int i = 0; i < BuiltinPictureCount; ++i) {
    const int partner = g_BuiltinPictures[i].nAliasPartner;
    if (partner >= 0 && partner < BuiltinPictureCount && partner != i)
      g_BuiltinSurfaces[i].lpAlias = &g_BuiltinSurfaces[partner];
  }
}

bool LoadPaletteAndTransmit() {
  const SystemData& sys = g_SystemData;
  const std::string& palette = g_BuiltinDescs[PicPalette].szPath;
  // The reasons go to the report as well: the debug log is off.
  if (!DDLoadPaletteFromFile(BasePalette, palette)) {
    ReportPrintfBoth("DDLoadPaletteFromFile失敗 %s", palette.c_str());
    return false;
  }
  DisplayPalette = BasePalette;
  if (lpDDCon && nDDBpp == 8) DDApplyScreenPalette(DisplayPalette);
  if (!sys.m_bTransColour || nDDBpp == 16) {
    if (!DDSetTransmit(palette)) {
      ReportPrintfBoth("DDSetTransmit失敗 %s", palette.c_str());
      return false;
    }
  }
  if (sys.m_bTransColour) {
    // At 16 bits the key stays the palette picture's top-left pixel; the
    // project's colour becomes the file colour that true-colour pictures are
    // keyed by when they are converted. At other depths it is the key.
    if (nDDBpp == 16) DDSetTransmitFile(sys.m_byTransR, sys.m_byTransG, sys.m_byTransB);
    else DDSetTransmit(sys.m_byTransR, sys.m_byTransG, sys.m_byTransB);
  }
  return true;
}

void DrawLoadingPicture() {
  DDSURFACEDATA* loading = &g_BuiltinSurfaces[PicLoading];
  if (!loading->lpDT && !loading->lpDD) return;
  DDBltFast(&BackBuffer, 0, 0, 640, 480, loading, 0, 0, 1);
}

bool LoadStartupPictures() {
  const PictureDesc& d = g_BuiltinDescs[PicLoading];
  DDSURFACEDATA* loading = &g_BuiltinSurfaces[PicLoading];
  // A missing loading picture is reported by the loader below; the screen
  // stays as it is. One that loaded is not read a second time there.
  const bool shown = DDCreateSurfaceFromFile(loading, d.szPath, d.bTransmit, nDDBpp, d.nDDMemory, d.nDTMemoryType,
                                             d.bAlias, d.bPalIndexMap, d.nMirrorW, d.nMirrorH, 0) == 0;
  if (shown) {
    ShowLoadingPicture();
  }
  static constexpr int kStartPictures[] = {PicDebug, PicSymbol, PicLoading};
  return LoadBuiltinPictures(g_BuiltinSurfaces.data(), kStartPictures, shown ? 2 : 3) != 0;
}

bool CreateGlobalFonts() {
  const SystemData& sys = g_SystemData;
  const int cacheSetting = lpDTCon ? g_SystemSettings.d3dFontCache : g_SystemSettings.ddFontCache;
  for (int i = 0; i < GlobalFontCount; ++i) {
    g_fontDescs[i] = ToFontDesc(g_FontDescs[i]);
    g_fontDescs[i].szFace = FontFaceName(sys.m_nFontFace);
    if (g_fontDescs[i].nCacheMode == 2) g_fontDescs[i].nCacheMode = cacheSetting;
  }
  if (!CreateFonts(g_Fonts.data(), g_fontDescs.data(), GlobalFontCount, g_BuiltinSurfaces.data(),
                   BuiltinPictureCount))
    return false;
  for (int i = 0; i < GlobalFontCount; ++i) {
    Font& f = g_Fonts[i];
    f.m_bSymbol = i == 1 ? sys.m_bNumberPicture : 0;
    switch (sys.m_nTextDecoration) {
      case 0: f.m_bShadow = 0; f.m_bOutline = 0; break;
      case 1: f.m_bShadow = 1; f.m_bOutline = 0; break;
      case 2: f.m_bShadow = 0; f.m_bOutline = 1; break;
      default: break;
    }
  }
  g_Fonts[1].m_bCentre = sys.m_bFontFlagB;
  for (int i = 0; i < GlobalFontCount; ++i) g_digitDescs[i] = ToPictureDesc(g_DigitPictures[i]);
  return MakeDigitSurfaces(g_DigitSurfaces.data(), g_digitDescs.data(), GlobalFontCount, g_Fonts.data(),
                           g_fontDescs.data()) != 0;
}

void ReleaseGraphics() {
  SetFullScreenBoxHandler({});
  for (Font& f : g_Fonts) f.Release();
  for (DDSURFACEDATA& sd : g_DigitSurfaces) DDReleaseSurface(&sd);
  if (!bDDInit) return;
  if (nDDWindowMode != 0)
    DDReleaseAll();
  else
    DDRelease();
  for (DDSURFACEDATA& sd : g_BuiltinSurfaces) sd.lpAlias = nullptr;
}

bool GraphicsRunning() { return (lpDTCon || lpDDCon) && bDDInit; }
bool GraphicsDirect3D() { return lpDTCon != nullptr; }

GraphicsCaps GetGraphicsCaps() {
  GraphicsCaps c;
  std::int64_t free = 0, total = 0;
  DDGetAvailableVidMem(&free, &total);
  c.vramTotal = static_cast<double>(total);
  c.vramFree = static_cast<double>(free);
  c.textureMemFree = static_cast<double>(DDGetAvailableTextureMem());
  c.refreshRate = static_cast<unsigned>(GetGfxPlatformOptions().displayRefreshRate);
  return c;
}

int RestoreLostSurfaces() {
  if (lpDTCon) {
    // A reset the window asked for runs before the frame draws anything, so
    // that the frame's owners find the blank surfaces it made again marked
    // lost and draw them before they use them. One not possible yet is
    // asked for again at the next frame.
    DDServiceRestoreRequest();
    return 1;
  }
  if (!DDIsPrimaryLost()) return 1;
  if (!DDRestore()) return 0;
  // The digit pictures are blank surfaces: their digits are drawn again.
  for (int i = 0; i < GlobalFontCount; ++i) {
    DDSURFACEDATA& sd = g_DigitSurfaces[i];
    if (!sd.lpDD) continue;
    if (sd.lpDD->lpSurface && sd.lpDD->lpSurface->IsLost()) sd.lpDD->lpSurface->Restore();
    RenderDigitStrip(&sd, &g_Fonts[i]);
  }
  // The surfaces the scenes and the stage keep themselves: a blank one is
  // marked lost so that its owner draws it again, one made from a file is
  // reloaded.
  return DDRestoreListedSurfaces() ? 1 : 0;
}

unsigned FramePacingRate(int fps) {
  if (lpDTCon && bDDVSync) return platform::video::kDisplayRefreshHz;
  return fps > 0 ? static_cast<unsigned>(fps) : 0u;
}

void PresentFrame(int fps, bool copy, bool waitForDisplay) {
  bool shown = false;
  if (lpDTCon) {
    // With VSync the layer leaves the pacing to the display, whatever rate
    // the scene asks for; the window's renderer does not wait for one, so
    // the display's refreshes are waited for here.
    shown = bDDVSync && WaitForDisplay();
  } else if (lpDDCon) {
    shown = waitForDisplay && WaitForDisplay();
  } else {
    return;
  }
  if (lpDTCon) {
    if (!DDPresent(static_cast<unsigned>(fps), FALSE, nullptr) && g_bWindowed.load()) {
      SendMainWindowMessage(UM_RESET_DEVICE, 0, 0);
    }
  } else {
    DDFlipOrCopy(copy ? FALSE : TRUE);
  }
  if (shown && TraceOn()) TraceShown();
}

void DrawFpsText(int mode, int fps, int average) {
  if (mode == 2) {
    Font::DrawF(&g_Fonts[0], &BackBuffer, 549, 469, "FPS%2d(%2d)", fps, average);
  } else {
    Font::DrawTextWindowF(&g_Fonts[1], &BackBuffer, 495, 463, 0, 0, "FPS%2d(%2d)", fps, average);
  }
}

platform::video::Frame LastHeadlessFrame() { return platform::video::DefaultHeadlessPresenter().LastFrame(); }

// ---- colour option and animated colours

std::array<AnimatedColor, 10> g_AnimatedColors{};

namespace {

struct AnimState {
  int calls = 0;                  // DirectDraw: calls since the last rotation
  std::array<int, 10> value{};    // Direct3D: brightness of entries 1..9
  std::array<int, 10> rising{};   // and their directions
  int phase = 0;                  // entry 9: red, green, blue, yellow
  AnimState() { rising.fill(1); }
};
AnimState g_anim;

std::uint32_t Argb(int r, int g, int b) {
  return 0xFF000000u | (std::uint32_t(r & 0xFF) << 16) | (std::uint32_t(g & 0xFF) << 8) | std::uint32_t(b & 0xFF);
}

}  // namespace

int PingPong(int& value, int& rising, int step, int minimum, int maximum) {
  if (rising) {
    value += step;
    if (value >= maximum) {
      value -= step;
      rising = 0;
    }
    return 0;
  }
  value -= step;
  if (value <= minimum) {
    value += step;
    rising = 1;
    return 1;
  }
  return 0;
}

namespace {

std::string BlendTableName(int colourOption) {
  char name[64];
  std::snprintf(name, sizeof name, "bmp\\hbt\\hbt%02d.dat", colourOption);
  return name;
}

// The palette variant of a colour option, made the palette in use.
int ApplyColourOptionPalette(int colourOption) {
  Palette256 pal{};
  if (!DDLoadPaletteFromFile(pal, g_BuiltinPictures[PicPalette].szPath)) {
    ReportPrintfBoth("DDLoadPaletteFromFile失敗 %s", g_BuiltinPictures[PicPalette].szPath.c_str());
    return 0;
  }
  if (colourOption < 12) {
    DDRotatePalette(pal, 16, 207, colourOption * 16, 1, pal);
  } else {
    // The source block stays inside the palette whatever the stored option says.
    const int source = std::min(colourOption - 11, 12) * 16;
    for (int copy = 0; copy < 12; ++copy) {
      for (int j = 0; j < 16; ++j) pal[std::size_t(16 + copy * 16 + j)] = pal[std::size_t(source + j)];
    }
  }
  BasePalette = pal;
  for (int i = 0; i < 255; ++i) DisplayPalette[std::size_t(i)] = pal[std::size_t(i)];
  DDApplyScreenPalette(DisplayPalette);
  return 1;
}

}  // namespace

int LoadHbtPalette(int colourOption) {
  if (!lpDDCon || nDDBpp != 8) return 1;
  const std::string name = BlendTableName(colourOption);
  if (!DDLoadBlendTable(BlendTable.data(), name.c_str())) {
    ReportErrorBox("%s の読み込みに失敗！", name.c_str());
    return 0;
  }
  return ApplyColourOptionPalette(colourOption);
}

bool LoadStartupColourOption(int colourOption) {
  if (!lpDDCon || nDDBpp != 8) return true;
  const std::string name = BlendTableName(colourOption);
  if (colourOption != 0) {
    if (DDLoadBlendTable(BlendTable.data(), name.c_str())) {
      ApplyColourOptionPalette(colourOption);
      return true;
    }
    ReportPrintf("%s の読み込みに失敗！ 色はカラー0で始めます", name.c_str());
  }
  // The plain table belongs to the project: without it there is nothing to
  // fall back on.
  return LoadHbtPalette(0) != 0;
}

void ResetAnimatePalette() {
  g_anim = AnimState{};
  g_AnimatedColors.fill({});
  DDResetTints();
}

void AnimatePalette() {
  if (!lpDTCon) {
    if (!g_SystemData.m_bColourAnim8 || !lpDDCon || nDDBpp != 8) return;
    if (++g_anim.calls < 6) return;
    g_anim.calls = 0;
    // The groups turn in the palette the screen shows; the palette loaded
    // from the picture stays as it is, so a fade or a stage's set-up, which
    // start again from it, start the groups again from their first place.
    for (int first = 208; first < 240; first += 4)
      DDRotatePalette(DisplayPalette, first, first + 3, 1, 1, DisplayPalette);
    // Only the turned entries go to the screen: the rest keep what it shows
    // (a screen colour whose blink has ended stays).
    DDApplyScreenPalette(DisplayPalette, 208, 32);
    return;
  }
  const int step = g_SystemData.m_nColourAnim;
  for (int e = 1; e <= 9; ++e) {
    const int v = g_anim.value[std::size_t(e)];
    std::uint32_t c = 0;
    int kind = 7;
    switch (e) {
      case 1: c = Argb(v, v, v); break;
      case 2: c = Argb(v, v, v); kind = 10; break;
      case 3: c = Argb(v, 0, 0); break;
      case 4: c = Argb(0, v, 0); break;
      case 5: c = Argb(0, 0, v); break;
      case 6: c = Argb(v, v, 0); break;
      case 7: c = Argb(v, 0, v / 4); break;
      case 8: c = Argb(v / 4, 0, v); break;
      default: {
        static constexpr int kPhase[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}};
        const int* p = kPhase[g_anim.phase & 3];
        c = Argb(p[0] * v, p[1] * v, p[2] * v);
        break;
      }
    }
    g_AnimatedColors[std::size_t(e)] = {c, kind};
    // The stage's characters read the entries as tints of the graphics layer.
    DDSetTint(e, c, kind);
    if (PingPong(g_anim.value[std::size_t(e)], g_anim.rising[std::size_t(e)], step, 0, 255) && e == 9) {
      g_anim.phase = (g_anim.phase + 1) & 3;
    }
  }
}
