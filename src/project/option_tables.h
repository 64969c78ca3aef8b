// Fixed name tables that go with the system data's settings and the user
// options. Names are the system's own Shift-JIS bytes; turning a face name
// into an installed font is the graphics layer's business.
#pragma once

inline constexpr int kFontFaceCount = 123;        // entry 122 is empty
inline constexpr int kMessageProgressCount = 23;  // entry 22 is empty

extern const char* const g_FontFaceNames[kFontFaceCount];
extern const char* const g_MessageProgressNames[kMessageProgressCount];

extern const char* const g_TextDecorationNames[4];
extern const char* const g_ReplayNameStyleNames[3];
extern const char* const g_ColourModeNames[3];
extern const char* const g_DepthNamesDD[4];
extern const char* const g_DepthNamesD3D[3];
extern const char* const g_SpeedOrCompatNames[3];

// The face of font-face index n; an index outside the table gives the empty
// name (the font layer then takes its default face).
const char* FontFaceName(int n);
// The text of message-progress index n; outside the table, the empty text.
const char* MessageProgressName(int n);
