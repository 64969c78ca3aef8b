#include "platform/text.h"

#include <iconv.h>

#include <cerrno>
#include <mutex>

namespace platform {
namespace {

// One conversion through iconv; unconvertible input is replaced by '?' and
// skipped (one byte, or the whole double-byte pair when it forms one).
std::string Convert(const char* to, const char* from, std::string_view in, bool fromSjis) {
  std::string out;
  if (in.empty()) return out;
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    // No converter: keep the ASCII part, which both encodings share.
    for (char c : in) out.push_back(static_cast<unsigned char>(c) < 0x80 ? c : '?');
    return out;
  }
  size_t pos = 0;
  char buf[1024];
  while (pos < in.size()) {
    char* src = const_cast<char*>(in.data() + pos);
    size_t srcLeft = in.size() - pos;
    char* dst = buf;
    size_t dstLeft = sizeof buf;
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(buf, static_cast<size_t>(dst - buf));
    pos = in.size() - srcLeft;
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL: replace the offending character.
      out.push_back('?');
      size_t skip = 1;
      if (fromSjis) {
        auto c = static_cast<unsigned char>(in[pos]);
        if (IsSjisLead(c) && pos + 1 < in.size() && IsSjisTrail(static_cast<unsigned char>(in[pos + 1]))) skip = 2;
      } else {
        auto c = static_cast<unsigned char>(in[pos]);
        if (c >= 0xC0) {
          skip = 1;
          while (pos + skip < in.size() && (static_cast<unsigned char>(in[pos + skip]) & 0xC0) == 0x80) ++skip;
        }
      }
      pos += skip;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace

std::string SjisToUtf8(std::string_view sjis) { return Convert("UTF-8", "CP932", sjis, true); }
std::string Utf8ToSjis(std::string_view utf8) { return Convert("CP932", "UTF-8", utf8, false); }

}  // namespace platform
