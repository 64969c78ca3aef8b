/*
 * Fills the built-in picture, font and digit picture tables from constant data during static
 * initialisation, before other code reads them. The picture table is a row-by-row copy of
 * kPictures. The font table builds three rows that differ only in size and cache mode. The digit
 * pictures are default rows with transmission on. A file-local object whose constructor calls the
 * three fill functions does the work, and its place after the table definitions in this file sets
 * the order.
 */
#include "shell/builtin_tables.h"

std::array<BuiltinPictureRow, BuiltinPictureCount> g_BuiltinPictures;
std::array<FontRow, GlobalFontCount> g_FontDescs;
std::array<BuiltinPictureRow, GlobalFontCount> g_DigitPictures;

namespace {

// Compile-time mirror of BuiltinPictureRow with plain ints, so the table below can be a constexpr
// aggregate; FillPictureTable narrows the flag fields to bytes.
struct PictureInit {
  const char* path;
  int transmit, ddMemory, dtMemoryType, alias, palIndexMap, optional, mirrorW, mirrorH, blankW, blankH, partner;
};

// path, bTransmit, nDDMemory, nDTMemoryType, bAlias, bPalIndexMap, bOptional,
// nMirrorW, nMirrorH, nBlankWidth, nBlankHeight, alias partner (-1 none)
constexpr PictureInit kPictures[BuiltinPictureCount] = {
    {"bmp\\plt\\Palette.bmp", 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, -1},  // 0
    {"bmp\\Debug.bmp", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1},  // 1
    {"bmp\\Block.bmp", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1},  // 2
    {"bmp\\Block.bmp", 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 2},  // 3
    {"bmp\\Character1.bmp", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1},  // 4
    {"bmp\\Character1.bmp", 1, 0, 0, 1, 0, 0, 32, 0, 0, 0, 4},  // 5
    {"bmp\\Character2.bmp", 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1},  // 6
    {"bmp\\Character2.bmp", 1, 0, 0, 1, 0, 1, 32, 0, 0, 0, 6},  // 7
    {"bmp\\Character3.bmp", 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1},  // 8
    {"bmp\\Character3.bmp", 1, 0, 0, 1, 0, 1, 32, 0, 0, 0, 8},  // 9
    {"bmp\\Character4.bmp", 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1},  // 10
    {"bmp\\Character4.bmp", 1, 0, 0, 1, 0, 1, 32, 0, 0, 0, 10},  // 11
    {"bmp\\Character5.bmp", 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1},  // 12
    {"bmp\\Character5.bmp", 1, 0, 0, 1, 0, 1, 32, 0, 0, 0, 12},  // 13
    {"bmp\\Character6.bmp", 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1},  // 14
    {"bmp\\Character6.bmp", 1, 0, 0, 1, 0, 1, 32, 0, 0, 0, 14},  // 15
    {"bmp\\Character7.bmp", 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1},  // 16
    {"bmp\\Character7.bmp", 1, 0, 0, 1, 0, 1, 32, 0, 0, 0, 16},  // 17
    {"bmp\\Character8.bmp", 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1},  // 18
    {"bmp\\Character8.bmp", 1, 0, 0, 1, 0, 1, 32, 0, 0, 0, 18},  // 19
    {"bmp\\Shot.bmp", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1},  // 20
    {"bmp\\Shot.bmp", 1, 0, 0, 1, 0, 0, 16, 0, 0, 0, 20},  // 21
    {"bmp\\Character1.bmp", 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 4},  // 22
    {"bmp\\Character1.bmp", 1, 1, 0, 1, 0, 0, 32, 0, 0, 0, 4},  // 23
    {"bmp\\Character2.bmp", 1, 1, 0, 1, 0, 1, 0, 0, 0, 0, 6},  // 24
    {"bmp\\Character2.bmp", 1, 1, 0, 1, 0, 1, 32, 0, 0, 0, 6},  // 25
    {"bmp\\Character3.bmp", 1, 1, 0, 1, 0, 1, 0, 0, 0, 0, 8},  // 26
    {"bmp\\Character3.bmp", 1, 1, 0, 1, 0, 1, 32, 0, 0, 0, 8},  // 27
    {"bmp\\Character4.bmp", 1, 1, 0, 1, 0, 1, 0, 0, 0, 0, 10},  // 28
    {"bmp\\Character4.bmp", 1, 1, 0, 1, 0, 1, 32, 0, 0, 0, 10},  // 29
    {"bmp\\Character5.bmp", 1, 1, 0, 1, 0, 1, 0, 0, 0, 0, 12},  // 30
    {"bmp\\Character5.bmp", 1, 1, 0, 1, 0, 1, 32, 0, 0, 0, 12},  // 31
    {"bmp\\Character6.bmp", 1, 1, 0, 1, 0, 1, 0, 0, 0, 0, 14},  // 32
    {"bmp\\Character6.bmp", 1, 1, 0, 1, 0, 1, 32, 0, 0, 0, 14},  // 33
    {"bmp\\Character7.bmp", 1, 1, 0, 1, 0, 1, 0, 0, 0, 0, 16},  // 34
    {"bmp\\Character7.bmp", 1, 1, 0, 1, 0, 1, 32, 0, 0, 0, 16},  // 35
    {"bmp\\Character8.bmp", 1, 1, 0, 1, 0, 1, 0, 0, 0, 0, 18},  // 36
    {"bmp\\Character8.bmp", 1, 1, 0, 1, 0, 1, 32, 0, 0, 0, 18},  // 37
    {"bmp\\Shot.bmp", 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 20},  // 38
    {"bmp\\Shot.bmp", 1, 1, 0, 1, 0, 0, 16, 0, 0, 0, 20},  // 39
    {"bmp\\Item.bmp", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1},  // 40
    {"bmp\\Item.bmp", 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 40},  // 41
    {"bmp\\Item_Mini.bmp", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1},  // 42
    {"bmp\\Mark.bmp", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1},  // 43
    {"bmp\\Mark.bmp", 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 43},  // 44
    {"bmp\\Loading.bmp", 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1},  // 45
    {"bmp\\Window.bmp", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1},  // 46
    {"bmp\\StatusWindow.bmp", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1},  // 47
    {"bmp\\Title.bmp", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1},  // 48
    {"bmp\\GameMode.bmp", 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1},  // 49
    {"bmp\\Accessory.bmp", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1},  // 50
    {"bmp\\Symbol.bmp", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1},  // 51
    {"bmp\\Word.bmp", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1},  // 52
    {"bmp\\WorldMapChip.bmp", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1},  // 53
    {"bmp\\WorldEvent.bmp", 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, -1},  // 54
    {"bmp\\WorldBack.bmp", 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, -1},  // 55
    {"背景その1.bmp", 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1},  // 56
    {"背景その2.bmp", 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1},  // 57
    {"背景その3.bmp", 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1},  // 58
    {"背景その4.bmp", 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1},  // 59
    {"背景その5.bmp", 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1},  // 60
    {"背景その6.bmp", 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1},  // 61
    {"背景その7.bmp", 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1},  // 62
    {"背景その8.bmp", 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1},  // 63
    {"E", 1, 1, 0, 0, 0, 0, 0, 0, 256, 960, -1},  // 64
    {"E", 1, 1, 0, 0, 0, 0, 0, 0, 256, 960, -1},  // 65
    {"E", 1, 1, 0, 0, 0, 0, 0, 0, 640, 480, -1},  // 66
    {"E", 0, 1, 0, 0, 0, 0, 0, 0, 640, 480, -1},  // 67
    {"E", 1, 0, 0, 0, 0, 0, 0, 0, 640, 480, -1},  // 68
    {"E", 1, 1, 0, 1, 0, 0, 0, 0, 640, 480, 68},  // 69
    {"E", 1, 0, 2, 0, 0, 0, 0, 0, 1024, 1024, -1},  // 70
    {"E", 1, 1, 1, 0, 0, 0, 0, 0, 1024, 1024, -1},  // 71
};

// Fills the three tables while the globals are constructed: pictures, fonts,
// digit pictures.
struct TableFiller {
  // The arrays must already be constructed here, otherwise their own default construction would
  // wipe the rows filled by these calls.
  TableFiller() {
    FillPictureTable(g_BuiltinPictures);
    FillFontTable(g_FontDescs);
    FillDigitPictureTable(g_DigitPictures);
  }
};
// Defined after the three tables in the same file, so C++ constructs it after them; its only job
// is the constructor's side effect.
const TableFiller g_filler;

}  // namespace

// Copies each of the BuiltinPictureCount rows by index, so row i of the table is kPictures[i], and
// the shell's Pic indices rely on that order. Flag values are cast to uint8_t, and every listed
// value fits.
void FillPictureTable(std::array<BuiltinPictureRow, BuiltinPictureCount>& table) {
  // Rows 4-21 pair each character and shot sheet with an alias row that names the first of the
  // pair as partner, with a mirror width of 32 for characters and 16 for the shot sheet. Rows
  // 22-39 repeat those files with nDDMemory 1, again naming the first row of each pair. Rows 64-71
  // are blank "E" surfaces created at their listed sizes.
  for (int i = 0; i < BuiltinPictureCount; ++i) {
    const PictureInit& p = kPictures[i];
    BuiltinPictureRow row;
    row.szPath = p.path;
    row.bTransmit = static_cast<std::uint8_t>(p.transmit);
    row.nDDMemory = static_cast<std::uint8_t>(p.ddMemory);
    row.nDTMemoryType = static_cast<std::uint8_t>(p.dtMemoryType);
    row.bAlias = static_cast<std::uint8_t>(p.alias);
    row.bPalIndexMap = static_cast<std::uint8_t>(p.palIndexMap);
    row.bOptional = static_cast<std::uint8_t>(p.optional);
    row.nMirrorW = p.mirrorW;
    row.nMirrorH = p.mirrorH;
    row.nBlankWidth = p.blankW;
    row.nBlankHeight = p.blankH;
    // -1 leaves the row standalone; otherwise it is the index of an earlier row, e.g. row 5 names
    // 4, the unmirrored Character1 sheet.
    row.nAliasPartner = p.partner;
    table[i] = row;
  }
}

// Fonts 0 to 2 get heights 10, 16 and 30 in square cells of 10, 16 and 32; e.g. font 2 gets height
// 30 in a 32 x 32 cell. All three take frames from the Window picture and picture letters from the
// Symbol picture.
void FillFontTable(std::array<FontRow, GlobalFontCount>& table) {
  static constexpr int kHeights[3] = {10, 16, 30};
  static constexpr int kCells[3] = {10, 16, 32};
  // Fonts 0 and 1 leave caching to the System.ini setting (mode 2); font 2 uses mode 0.
  static constexpr int kCache[3] = {2, 2, 0};
  for (int i = 0; i < GlobalFontCount; ++i) {
    FontRow row;
    row.faceName = "ＭＳ ゴシック";
    row.charWidth = 0;
    row.height = kHeights[i];
    row.cellWidth = kCells[i];
    row.cellHeight = kCells[i];
    row.colour = 241;
    row.shadow = 0;
    row.unread = 1;
    row.windowPicture = PicWindow;
    row.frameThickness = 1;
    row.frameColour = 240;
    row.symbolPicture = PicSymbol;
    row.cacheMode = kCache[i];
    table[i] = row;
  }
}

// Each digit picture row starts from the defaults (empty path, partner -1) with only transmission
// turned on; nothing here gives it a file.
void FillDigitPictureTable(std::array<BuiltinPictureRow, GlobalFontCount>& table) {
  for (auto& row : table) {
    BuiltinPictureRow r;
    r.bTransmit = 1;
    row = r;
  }
}
