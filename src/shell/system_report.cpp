/*
 * Gathers the machine's facts and the graphics state into plain structs, then writes them line by
 * line to the report through ReportPuts. CollectSystemInfo and CollectDisplayInfo only read
 * platform, graphics and settings values, while WriteSystemReport and WriteDisplayReport only
 * format, so the writers can also be given hand-made structs. The Windows name table here answers
 * IsWindowsVersionAtLeast, which feeds it NT 10.0. Each format ends in a line feed that Put strips
 * before the line is written.
 */
#include "shell/system_report.h"

#include <array>
#include <climits>
#include <cmath>

#include "core/report.h"
#include "platform/sysinfo.h"
#include "platform/text.h"
#include "platform/window_host.h"
#include "shell/shell_state.h"
#include "shell/graphics.h"
#include "shell/system_ini.h"
#include "platform/sdl/system_font.h"

namespace {

// Multiplies a byte count into megabytes of 2^20 bytes: 3221225472 bytes gives 3072.000MB.
constexpr double kMB = 1.0 / 1048576.0;

// The report's formats end in a line feed; report lines get their line end
// from the report file itself.
std::string Line(const std::string& s) {
  // Strips exactly one trailing line feed, so "Bpp : 32\n" becomes "Bpp : 32"; text without one
  // passes unchanged.
  if (!s.empty() && s.back() == '\n') return s.substr(0, s.size() - 1);
  return s;
}

// Returns the result of ReportPuts, which the writers test only on their first line.
bool Put(const std::string& s) { return ReportPuts(Line(s).c_str()); }

}  // namespace

// Maps a platform id and version to a name and a normalised version. Platform 0 reports 1.0.
// Platform 1 with minor 0, 10 or 90 reports major 1 and keeps its minor. Every other case keeps
// major and minor as given. Example: (1, 4, 10) gives "Windows 98" and 1.10. Null out-pointers are
// skipped.
void GetWindowsName(int platformId, int major, int minor, const char* csdVersion, int build, std::string* str,
                    int* pMajor, int* pMinor) {
  std::string name;
  int outMajor = major, outMinor = minor;
  // Fallback name for any combination the table does not list; the returned version stays as
  // given.
  auto unknown = [&] { name = Format("Windows ？ (%d.%d)", major, minor); };
  if (platformId == 0) {
    name = "Windows 3.1";
    outMajor = 1;
    outMinor = 0;
  } else if (platformId == 1) {
    if (minor == 0) {
      name = "Windows 95";
    } else if (minor == 10) {
      name = "Windows 98";
    } else if (minor == 90) {
      name = "Windows Me";
    }
    if (name.empty()) {
      unknown();
    } else {
      outMajor = 1;
    }
  } else if (platformId == 2) {
    if (major == 3) {
      name = "Windows NT 3.51";
    } else if (major == 4) {
      name = "Windows NT 4.0";
    } else if (major == 5) {
      if (minor == 0) name = "Windows 2000";
      else if (minor == 1) name = "Windows XP";
      else if (minor == 2) name = "Windows XP Professional x64 Edition ?";
      else unknown();
    } else if (major == 6) {
      if (minor == 0) name = "Windows Vista";
      else if (minor == 1) name = "Windows 7";
      else if (minor == 2) name = "Windows 8.0？";
      else if (minor == 3) name = "Windows 8.1？";
      else name = Format("Windows 8.X？ (%d,%d)", major, minor);
    } else if (major == 10) {
      name = Format("Windows 10.%d？", minor);
    } else {
      unknown();
    }
  } else {
    unknown();
  }
  // A null csdVersion prints as an empty field; the platform id and the build follow the name.
  if (str) *str = Format("%s %s PID %d Build %d", name.c_str(), csdVersion ? csdVersion : "", platformId, build);
  if (pMajor) *pMajor = outMajor;
  if (pMinor) *pMinor = outMinor;
}

bool IsWindowsVersionAtLeast(int major, int minor) {
  int m = 0, n = 0;
  // Always asks the table for NT 10.0, which returns 10.0, so the answer is true for any request
  // up to 10.0: (6,1) and (10,0) give true, (10,1) gives false.
  GetWindowsName(2, 10, 0, "", 0, nullptr, &m, &n);
  return m > major || (m == major && n >= minor);
}

std::int32_t GetDiskFreeBytes(const char* dir) {
  std::int64_t n = platform::DiskFreeBytes(dir ? dir : "");
  // A negative value from the platform counts as unknown and gives 0; 2^31 bytes or more saturate
  // at INT_MAX so the count fits 32 bits.
  if (n < 0) return 0;
  if (n >= 2147483648LL) return INT_MAX;
  return static_cast<std::int32_t>(n);
}

SystemInfo CollectSystemInfo() {
  SystemInfo info;
  // OS and font names arrive as UTF-8 and are converted to Shift-JIS before they are stored.
  info.os = platform::Utf8ToSjis(platform::OsDescription());
  auto cpu = platform::ReadCpuIdent();
  info.cpuVendor = cpu.vendor;
  info.cpuBrand = cpu.brand;
  info.cpuClockHz = platform::NominalCpuClockHz();
  auto mem = platform::ReadMemoryInfo();
  info.memTotal = mem.totalPhys;
  info.memFree = mem.availPhys;
  info.virTotal = mem.totalVirtual;
  info.virFree = mem.availVirtual;
  // A null directory means the working folder, as GetDiskFreeBytes passes an empty path.
  info.diskFree = GetDiskFreeBytes(nullptr);
  // Without a window host the screen size stays 0 by 0.
  if (platform::WindowHost* host = platform::CurrentWindowHost()) {
    platform::Rect screen = host->ScreenRect();
    info.screenWidth = screen.Width();
    info.screenHeight = screen.Height();
  }
  platform::SystemFontInfo font = platform::QuerySystemFont();
  info.fontFace = platform::Utf8ToSjis(font.face);
  info.fontWidth = font.width;
  info.fontHeight = font.height;
  info.fontPitchAndFamily = font.pitchAndFamily;
  return info;
}

bool WriteSystemReport(const SystemInfo& info) {
  // Only this first write decides the result: false means the line could not be written, while the
  // later lines are written whatever happens.
  if (!Put(Format("OS : %s\n", info.os.c_str()))) return false;
  // The clock is shown in whole MHz, truncated: 2399999999 Hz prints 2399.
  Put(Format("CPU : %s %s %d\n", info.cpuVendor.c_str(), info.cpuBrand.c_str(),
             static_cast<int>(std::trunc(info.cpuClockHz * 0.000001))));
  Put(Format("Mem Total : %.3fMB\n", info.memTotal * kMB));
  Put(Format("Mem Free : %3.fMB\n", info.memFree * kMB));
  Put(Format("Vir Total : %.3fMB\n", info.virTotal * kMB));
  Put(Format("Vir Free : %3.fMB\n", info.virFree * kMB));
  Put(Format("HD Free : %3.fMB\n", static_cast<double>(info.diskFree) * kMB));
  Put(Format("Display : (%d,%d)\n", info.screenWidth, info.screenHeight));
  std::string font;
  FormatString(font, "System Font : %s (%d,%d) %u\n", info.fontFace.c_str(), info.fontWidth, info.fontHeight,
               info.fontPitchAndFamily);
  Put(font);
  return true;
}

bool WriteSystemReport() { return WriteSystemReport(CollectSystemInfo()); }

DisplayInfo CollectDisplayInfo() {
  DisplayInfo d;
  d.windowMode = g_SystemSettings.windowMode;
  d.colorBits = g_nColorBits.load();
  d.direct3D = GraphicsDirect3D();
  // DirectDraw is reported only while graphics run without Direct3D, so at most one of the two
  // device sections appears.
  d.directDraw = GraphicsRunning() && !d.direct3D;
  auto caps = GetGraphicsCaps();
  d.vramTotal = caps.vramTotal;
  d.vramFree = caps.vramFree;
  d.refreshRate = caps.refreshRate;
  if (d.direct3D) {
    d.d3d.directXVersion = "Direct3D 9 (software device)";
    // Bytes to whole megabytes by a 20-bit shift: 268435456 bytes gives 256.
    d.d3d.textureMemMB = static_cast<int>(static_cast<std::int64_t>(caps.textureMemFree) >> 20);
    Direct3DReport::Adapter a;
    a.description = "Software Direct3D device";
    a.driver = "morvane";
    a.driverVersion = 1;
    a.maxTextureWidth = a.maxTextureHeight = 4096;
    a.maxBlendStages = a.maxSimultaneousTextures = 8;
    a.alphaFullscreenFlip = true;
    a.dynamicTextures = true;
    // The software device offers render targets and dynamic textures; the
    // rest of the usages are not available.
    a.usage.assign(11, {1, 1});
    // Codes follow the header's meaning, where 0 is ok and 1 is not available. Row 4 keeps the
    // surface unavailable but the texture usable, row 8 has both usable, and the other nine rows
    // stay at 1.
    a.usage[4] = {1, 0};  // dynamic
    a.usage[8] = {0, 0};  // render target
    d.d3d.adapters.push_back(a);
  }
  return d;
}

bool WriteDisplayReport(const DisplayInfo& info, int bFormats) {
  // The mode line is the only checked write; if it fails the function returns false before writing
  // anything else.
  if (!Put(info.windowMode != 0 ? "Mode : Window\n" : "Mode : Fullscreen\n")) return false;
  Put(Format("Bpp : %d\n", info.colorBits));
  if (info.directDraw) {
    Put(Format("VRAM Total : %.3fMB\n", info.vramTotal * kMB));
    Put(Format("VRAM Free : %.3fMB\n", info.vramFree * kMB));
    Put(Format("RR : %u\n", info.refreshRate));
  }
  if (info.direct3D) {
    const Direct3DReport& r = info.d3d;
    // The version text is cut to its first 100 bytes; an empty one is left out.
    if (!r.directXVersion.empty()) Put(Format("%s\n", r.directXVersion.substr(0, 100).c_str()));
    Put(Format("TextureMem : %dMB\n", r.textureMemMB));
    static const char* const kLabels[11][2] = {{"AU-SU", "AU-TE"}, {"DE-SU", "DE-TE"}, {"DM-SU", "DM-TE"},
                                               {"DO-SU", "DO-TE"}, {"DY-SU", "DY-TE"}, {"NP-SU", "NP-TE"},
                                               {"PO-SU", "PO-TE"}, {"RT-SU", "RT-TE"}, {"RE-SU", "RE-TE"},
                                               {"SO-SU", "SO-TE"}, {"WR-SU", "WR-TE"}};
    static const char* const kSigns[4] = {"○ ", "× ", "？ ", "－ "};
    // Devices are numbered from 0 in their heading lines.
    for (std::size_t n = 0; n < r.adapters.size(); ++n) {
      const auto& a = r.adapters[n];
      Put(Format("---デバイス%d\n", static_cast<int>(n)));
      Put(Format("Description : %s\n", a.description.c_str()));
      Put(Format("Driver : %s %d\n", a.driver.c_str(), a.driverVersion));
      Put(Format("TextureMaxSize : (%d,%d)\n", a.maxTextureWidth, a.maxTextureHeight));
      Put(Format("TextureMaxBlend : (%d,%d)\n", a.maxBlendStages, a.maxSimultaneousTextures));
      if (a.alphaFullscreenFlip) Put("D3DCAPS3_ALPHA_FULLSCREEN_FLIP_OR_DISCARD\n");
      if (a.pow2) Put("D3DPTEXTURECAPS_POW2\n");
      if (a.squareOnly) Put("D3DPTEXTURECAPS_SQUAREONLY\n");
      if (a.dynamicTextures) Put("D3DCAPS2_DYNAMICTEXTURES\n");
      // The 11 format lines appear only when bFormats is non-zero.
      if (bFormats) {
        for (int row = 0; row < 11; ++row) {
          std::string line;
          for (int type = 0; type < 2; ++type) {
            // Rows missing from a short usage list print with sign 3, and so do codes outside
            // 0..3. Each line is the surface label and its sign, then the texture label and its
            // sign.
            int sign = row < static_cast<int>(a.usage.size()) ? a.usage[row][type] : 3;
            if (sign < 0 || sign > 3) sign = 3;
            line += kLabels[row][type];
            line += kSigns[sign];
          }
          Put(line);
        }
      }
    }
  }
  return true;
}
