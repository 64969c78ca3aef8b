/*
 * Splits Shift-JIS names by walking whole characters, so a separator or dot is recognized only as
 * a single-byte character.
 */
#include "progress/text_util.h"

#include "platform/text.h"

namespace {

// Calls fn(index, length) for each character.
template <class Fn>
void ForEachChar(const std::string& s, Fn fn) {
  for (std::size_t i = 0; i < s.size();) {
    std::size_t len = 1;
    // A lead byte in the last position counts as one byte, so the walk never reads past the
    // string.
    if (platform::IsSjisLead(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) len = 2;
    fn(i, len);
    i += len;
  }
}

}  // namespace

std::string SjisFileNamePart(const std::string& path) {
  std::size_t start = 0;
  ForEachChar(path, [&](std::size_t i, std::size_t len) {
    // start stays 0 when there is no separator, which returns the whole path.
    if (len == 1 && (path[i] == '\\' || path[i] == '/')) start = i + 1;
  });
  return path.substr(start);
}

std::string SjisRemoveExtension(const std::string& name) {
  std::size_t sep = std::string::npos, dot = std::string::npos;
  ForEachChar(name, [&](std::size_t i, std::size_t len) {
    if (len != 1) return;
    if (name[i] == '\\' || name[i] == '/') sep = i;
    if (name[i] == '.') dot = i;
  });
  // A dot before the last separator belongs to a folder, so a name such as "a.b\c" comes back
  // unchanged.
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return name;
  return name.substr(0, dot);
}
