// The system report: what the machine is, written to "Report_Game.txt" at
// start (OS, CPU, memory, disk, display, system font) and, once the
// graphics layer runs, the display mode and the device's capabilities.
// Also the small system queries other parts use.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// What the report says, gathered first so that tests can give their own.
struct SystemInfo {
  std::string os;
  std::string cpuVendor, cpuBrand;
  double cpuClockHz = 0;
  double memTotal = 0, memFree = 0, virTotal = 0, virFree = 0;  // bytes
  std::int32_t diskFree = 0;                                     // bytes, capped at INT_MAX
  int screenWidth = 0, screenHeight = 0;
  std::string fontFace;  // Shift-JIS
  int fontWidth = 0, fontHeight = 0;
  unsigned fontPitchAndFamily = 0;
};

// Gathers the machine's values (screen and font from the window host and
// the font configuration).
SystemInfo CollectSystemInfo();
// Writes the nine lines; false when the report file cannot be opened.
bool WriteSystemReport(const SystemInfo& info);
bool WriteSystemReport();

struct Direct3DReport {
  std::string directXVersion;
  std::int32_t textureMemMB = 0;
  struct Adapter {
    std::string description, driver;
    std::int32_t driverVersion = 0;
    int maxTextureWidth = 0, maxTextureHeight = 0;
    int maxBlendStages = 0, maxSimultaneousTextures = 0;
    bool alphaFullscreenFlip = false, pow2 = false, squareOnly = false, dynamicTextures = false;
    // Per usage row (11) and resource type (surface, texture): 0 ok,
    // 1 not available, 2 invalid call, 3 other failure.
    std::vector<std::array<int, 2>> usage;
  };
  std::vector<Adapter> adapters;
};

struct DisplayInfo {
  int windowMode = 0;
  int colorBits = 0;
  bool directDraw = false;  // a DirectDraw object exists
  double vramTotal = 0, vramFree = 0;
  unsigned refreshRate = 0;
  bool direct3D = false;
  Direct3DReport d3d;
};

bool WriteDisplayReport(const DisplayInfo& info, int bFormats);
// The software devices' display report of this run.
DisplayInfo CollectDisplayInfo();

// The Windows name table of the report (kept for the version test).
void GetWindowsName(int platformId, int major, int minor, const char* csdVersion, int build, std::string* str,
                    int* pMajor, int* pMinor);
// This system counts as version 10.0 of the NT platform.
bool IsWindowsVersionAtLeast(int major, int minor);
// Bytes free for the user in dir (the working folder when empty), capped at INT_MAX; 0 when unknown.
std::int32_t GetDiskFreeBytes(const char* dir);
