// Face names to font files through fontconfig.
#include <fontconfig/fontconfig.h>

#include <map>
#include <mutex>
#include <string>

#include "platform/fonts/glyph_source.h"
#include "platform/text.h"

namespace platform::fonts {
namespace {

// Decodes one UTF-8 sequence at s[i] (advancing i); 0xFFFD on a broken one.
char32_t NextCodePoint(const std::string& s, std::size_t& i) {
  unsigned char c = static_cast<unsigned char>(s[i++]);
  if (c < 0x80) return c;
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
  if (extra < 0) return 0xFFFD;
  char32_t cp = c & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    if (i >= s.size()) return 0xFFFD;
    unsigned char t = static_cast<unsigned char>(s[i]);
    if ((t & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (t & 0x3F);
    ++i;
  }
  return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(char(cp));
  } else if (cp < 0x800) {
    out.push_back(char(0xC0 | (cp >> 6)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(char(0xE0 | (cp >> 12)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (cp >> 18)));
    out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  }
}

// Full-width Latin letters become ASCII, spaces go, ASCII is lower-cased:
// "ＭＳ Ｐゴシック", "MS PGothic" and "ms pゴシック" all compare alike.
std::string Normalise(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t cp = NextCodePoint(utf8, i);
    if (cp >= 0xFF01 && cp <= 0xFF5E) cp -= 0xFEE0;
    if (cp == U' ' || cp == 0x3000) continue;
    if (cp >= U'A' && cp <= U'Z') cp += 32;
    AppendUtf8(out, cp);
  }
  return out;
}

struct FaceMap {
  const char* normalised;
  const char* family;
};

// The faces Japanese Windows offers, and the installed fonts that stand in.
constexpr FaceMap kFaces[] = {
    {"", "IPAGothic"},
    {"msゴシック", "IPAGothic"},
    {"msgothic", "IPAGothic"},
    {"msuigothic", "IPAPGothic"},
    {"mspゴシック", "IPAPGothic"},
    {"mspgothic", "IPAPGothic"},
    {"メイリオ", "IPAPGothic"},
    {"meiryo", "IPAPGothic"},
    {"meiryoui", "IPAPGothic"},
    {"ms明朝", "IPAMincho"},
    {"msmincho", "IPAMincho"},
    {"msp明朝", "IPAPMincho"},
    {"mspmincho", "IPAPMincho"},
    {"osaka", "IPAGothic"},
    {"osaka－等幅", "IPAGothic"},
};

std::once_flag g_fcOnce;
bool g_fcOk = false;

}  // namespace

std::string MapWindowsFace(const std::string& utf8Face) {
  std::string n = Normalise(utf8Face);
  for (const auto& f : kFaces)
    if (n == f.normalised) return f.family;
  return utf8Face;
}

FontFile FindFontFile(const std::string& sjisFace) {
  FontFile result;
  // The font tables hold 256 bytes with the terminator.
  std::string face = sjisFace.substr(0, std::min<std::size_t>(sjisFace.size(), 255));
  if (auto nul = face.find('\0'); nul != std::string::npos) face.resize(nul);
  // A face asked for again (every font of a project names the same one)
  // leads where it led the first time.
  static std::mutex* foundMutex = new std::mutex();
  static auto* found = new std::map<std::string, FontFile>();
  {
    std::lock_guard lock(*foundMutex);
    if (auto it = found->find(face); it != found->end()) return it->second;
  }
  result.asked = MapWindowsFace(SjisToUtf8(face));
  std::call_once(g_fcOnce, [] { g_fcOk = FcInit() == FcTrue; });
  if (!g_fcOk) return result;
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return result;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(result.asked.c_str()));
  // An unknown face falls back to a font that covers Japanese.
  FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult res = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &res);
  if (match) {
    FcChar8* file = nullptr;
    FcChar8* family = nullptr;
    int index = 0;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
      result.path = reinterpret_cast<const char*>(file);
    if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch && family)
      result.family = reinterpret_cast<const char*>(family);
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) result.index = index;
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  std::lock_guard lock(*foundMutex);
  found->emplace(face, result);
  return result;
}

std::unique_ptr<GlyphSource> OpenFaceByName(const std::string& sjisFace, int height, int charWidth) {
  FontFile f = FindFontFile(sjisFace);
  if (f.path.empty()) return nullptr;
  return OpenFreeTypeSource(f, height, charWidth);
}

}  // namespace platform::fonts
