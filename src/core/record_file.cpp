/*
 * Reads and writes record fields over a byte vector held in memory. Each read advances m_pos only
 * after checking the request against the bytes left. The first failure clears m_ok through Fail,
 * so every later read returns false and copies nothing. Counts and string lengths are checked
 * before anything is sized from them, and writing only appends to m_bytes.
 */
#include "core/record_file.h"

#include "core/report.h"

std::unique_ptr<RecordFile> RecordFile::FromBytes(std::vector<std::uint8_t> bytes, std::string name) {
  std::unique_ptr<RecordFile> f(new RecordFile(Mode::Read, std::move(name)));
  f->m_bytes = std::move(bytes);
  return f;
}

std::unique_ptr<RecordFile> RecordFile::ForWriting(std::string name) {
  return std::unique_ptr<RecordFile>(new RecordFile(Mode::Write, std::move(name)));
}

void RecordFile::Fail(const char* why) {
  // Only the first failure is reported, so a run of failed reads gives one report line; after
  // Stop, m_ok is already false, so a stopped read stays silent.
  if (!m_ok) return;
  m_ok = false;
  if (m_mode == Mode::Read) {
    ReportPrintf("%s の読み込みに失敗しました！ (damaged file: %s at byte %zu)", m_name.c_str(), why, m_pos);
    NoteFileTrouble(m_name, Format("damaged file: %s at byte %zu", why, m_pos));
  }
}

bool RecordFile::ReadRaw(void* dst, std::size_t n) {
  if (!m_ok) return false;
  // n is compared with the bytes left rather than m_pos + n with the size, so a huge n cannot wrap
  // the sum; m_pos never passes the size.
  if (n > m_bytes.size() - m_pos) {
    Fail("ends early");
    return false;
  }
  // A zero-length read skips memcpy, which keeps it away from the possibly null data() of an empty
  // vector.
  if (n) std::memcpy(dst, m_bytes.data() + m_pos, n);
  m_pos += n;
  return true;
}

namespace {

enum class Negative { Refused, None };

bool ReadCountWith(RecordFile& f, std::int32_t& n, std::size_t minBytesEach, std::int32_t limit, Negative negative) {
  std::int32_t v = 0;
  if (!f.ReadInt32(v)) return false;
  if (v < 0 && negative == Negative::None) v = 0;
  if (v > limit) {
    f.Fail("count above the format's limit");
    return false;
  }
  // The product is taken in 64 bits so it cannot overflow: a count of 1000 at 8 bytes each needs
  // 8000 bytes and is refused with 5000 left.
  if (v < 0 || (minBytesEach > 0 && static_cast<std::uint64_t>(v) * minBytesEach > f.Remaining())) {
    f.Fail("count larger than the file");
    return false;
  }
  n = v;
  return true;
}

}  // namespace

bool RecordFile::ReadCount(std::int32_t& n, std::size_t minBytesEach, std::int32_t limit) {
  return ReadCountWith(*this, n, minBytesEach, limit, Negative::Refused);
}

bool RecordFile::ReadCountOrNone(std::int32_t& n, std::size_t minBytesEach, std::int32_t limit) {
  return ReadCountWith(*this, n, minBytesEach, limit, Negative::None);
}

bool RecordFile::ReadString(std::string& s) {
  std::int32_t len = 0;
  if (!ReadInt32(len)) return false;
  if (len < 0) {
    Fail("negative string length");
    return false;
  }
  // A length of 0 or 1 is an empty string with no bytes after the length word, as WriteString
  // writes one.
  if (len <= 1) {
    s.clear();
    return true;
  }
  if (static_cast<std::size_t>(len) > Remaining()) {
    Fail("string longer than the file");
    return false;
  }
  const char* p = reinterpret_cast<const char*>(m_bytes.data() + m_pos);
  // The text stops at the first NUL inside the field, but the whole field is skipped: L = 6 over
  // "ab\0cd\0" gives "ab" and advances 6.
  std::size_t textLen = strnlen(p, static_cast<std::size_t>(len));
  s.assign(p, textLen);
  m_pos += static_cast<std::size_t>(len);
  return true;
}

void RecordFile::WriteRaw(const void* src, std::size_t n) {
  const auto* p = static_cast<const std::uint8_t*>(src);
  m_bytes.insert(m_bytes.end(), p, p + n);
}

void RecordFile::WriteString(const std::string& s) {
  // Cutting at the first embedded NUL keeps exactly one NUL in the field, at its end: "ab\0c"
  // writes length 3, "ab", then 0.
  std::size_t len = s.find('\0');
  if (len == std::string::npos) len = s.size();
  WriteInt32(static_cast<std::int32_t>(len + 1));
  if (len > 0) {
    WriteRaw(s.data(), len);
    WriteUInt8(0);
  }
}
