// Builds little-endian byte strings by hand: record files, damaged files.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace testkit {

class ByteBuilder {
 public:
  ByteBuilder& I8(std::int8_t v) { return Raw(&v, 1); }
  ByteBuilder& U8(std::uint8_t v) { return Raw(&v, 1); }
  ByteBuilder& I16(std::int16_t v) { return Raw(&v, 2); }
  ByteBuilder& I32(std::int32_t v) { return Raw(&v, 4); }
  ByteBuilder& U32(std::uint32_t v) { return Raw(&v, 4); }
  ByteBuilder& F64(double v) { return Raw(&v, 8); }
  // A record-file string: int32 length + 1, then the bytes and a NUL (nothing for "").
  ByteBuilder& Str(std::string_view s) {
    I32(static_cast<std::int32_t>(s.size() + 1));
    if (!s.empty()) {
      Raw(s.data(), s.size());
      U8(0);
    }
    return *this;
  }
  ByteBuilder& Bytes(const std::vector<std::uint8_t>& b) { return Raw(b.data(), b.size()); }
  ByteBuilder& Raw(const void* p, std::size_t n) {
    const auto* c = static_cast<const std::uint8_t*>(p);
    m_bytes.insert(m_bytes.end(), c, c + n);
    return *this;
  }
  // Drops everything from byte n on.
  ByteBuilder& TruncateTo(std::size_t n) {
    if (n < m_bytes.size()) m_bytes.resize(n);
    return *this;
  }
  // Overwrites 4 bytes at offset with v.
  ByteBuilder& PatchI32(std::size_t offset, std::int32_t v) {
    if (offset + 4 <= m_bytes.size()) std::memcpy(m_bytes.data() + offset, &v, 4);
    return *this;
  }
  std::size_t Size() const { return m_bytes.size(); }
  const std::vector<std::uint8_t>& Get() const { return m_bytes; }

 private:
  std::vector<std::uint8_t> m_bytes;
};

// Hex digits of bytes, for readable comparisons ("e0030000...").
std::string Hex(const std::vector<std::uint8_t>& bytes);

}  // namespace testkit
