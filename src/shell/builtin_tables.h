// The built-in tables of the program: the 72 built-in pictures, the three
// global fonts and their three digit pictures. Plain data, filled once while
// the globals are constructed; the graphics layer takes its descriptors from
// these rows.
#pragma once
#include <array>
#include <cstdint>
#include <string>

// One built-in picture, under the descriptor's field names. A blank
// surface has the path "E": it is never read from a file and is created with
// its blank size.
struct BuiltinPictureRow {
  std::string szPath;  // Shift-JIS
  std::uint8_t bTransmit = 0;
  std::uint8_t nDDMemory = 0;
  std::uint8_t nDTMemoryType = 0;
  std::uint8_t bAlias = 0;
  std::uint8_t bPalIndexMap = 0;
  std::uint8_t bOptional = 0;
  std::int32_t nMirrorW = 0;
  std::int32_t nMirrorH = 0;
  std::int32_t nBlankWidth = 0;
  std::int32_t nBlankHeight = 0;
  std::int32_t nAliasPartner = -1;  // with Direct3D the picture shares this one's surface
};

struct FontRow {
  std::string faceName;  // replaced at start-up by the project's font
  std::int32_t charWidth = 0;
  std::int32_t height = 0;
  std::int32_t cellWidth = 0;
  std::int32_t cellHeight = 0;
  std::int32_t colour = 0;
  std::int32_t shadow = 0;
  std::int32_t unread = 0;
  std::int32_t windowPicture = 0;  // index into the built-in pictures
  std::int32_t frameThickness = 0;
  std::int32_t frameColour = 0;
  std::int32_t symbolPicture = 0;  // picture letters, index into the built-in pictures
  std::int32_t cacheMode = 0;      // 2: the "System.ini" font-cache setting decides
};

inline constexpr int BuiltinPictureCount = 72;
inline constexpr int GlobalFontCount = 3;

// Indices the shell names.
enum : int {
  PicPalette = 0,
  PicDebug = 1,
  PicLoading = 45,
  PicWindow = 46,
  PicSymbol = 51,
};

extern std::array<BuiltinPictureRow, BuiltinPictureCount> g_BuiltinPictures;
extern std::array<FontRow, GlobalFontCount> g_FontDescs;
extern std::array<BuiltinPictureRow, GlobalFontCount> g_DigitPictures;

void FillPictureTable(std::array<BuiltinPictureRow, BuiltinPictureCount>& table);
void FillFontTable(std::array<FontRow, GlobalFontCount>& table);
void FillDigitPictureTable(std::array<BuiltinPictureRow, GlobalFontCount>& table);
