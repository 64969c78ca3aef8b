// A record file being read or written. Reading works on the whole file in
// memory and trusts nothing in it: every read is checked against the bytes
// left, and the first damage found refuses the file with one report line
// naming it. Writing collects the bytes and replaces the file atomically when
// it is closed, so a failed save leaves the previous file whole.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

static_assert(std::endian::native == std::endian::little, "record files are little-endian");

class RecordFile {
 public:
  enum class Mode { Read, Write };

  // A file to read from bytes in memory (name is used in report lines).
  static std::unique_ptr<RecordFile> FromBytes(std::vector<std::uint8_t> bytes, std::string name);
  // A file to write into memory; Commit writes it to its path.
  static std::unique_ptr<RecordFile> ForWriting(std::string name);

  Mode GetMode() const { return m_mode; }
  const std::string& Name() const { return m_name; }
  // False once damage was found (reading) or a write failed.
  bool Ok() const { return m_ok; }
  // Marks the file damaged; the first call writes one report line.
  void Fail(const char* why);
  // Ends a read that its thread was asked to stop (the program is closing):
  // the read fails like a damaged one, but nothing is reported.
  void Stop() { m_ok = false; }
  // A file of the player's own: an entry beyond those its record registers
  // is damage like any other (the file is refused), where in the game's own
  // data it takes the checked access's fatal path.
  void MarkUserFile() { m_bUserFile = true; }
  bool IsUserFile() const { return m_bUserFile; }

  // --- where a file being written goes: resolved once when it is started,
  // and, when asked, put in place marked read-only (the mark set on the new
  // file itself before it takes the name).
  void SetTarget(std::filesystem::path target) { m_target = std::move(target); }
  const std::filesystem::path& Target() const { return m_target; }
  void MarkReadOnlyWhenSaved() { m_bReadOnlyWhenSaved = true; }
  bool ReadOnlyWhenSaved() const { return m_bReadOnlyWhenSaved; }

  // --- reading: every call is all or nothing; after a failure nothing is read.
  std::size_t Position() const { return m_pos; }
  std::size_t Remaining() const { return m_ok ? m_bytes.size() - m_pos : 0; }
  bool ReadRaw(void* dst, std::size_t n);
  bool ReadInt32(std::int32_t& v) { return ReadRaw(&v, 4); }
  bool ReadInt16(std::int16_t& v) { return ReadRaw(&v, 2); }
  // A count of elements of at least minBytesEach bytes each: a count that
  // the bytes left cannot hold, a negative one, or one above limit refuses
  // the file (a negative count with the same line as one the file cannot
  // hold: a list sized by its count cannot have fewer than none).
  bool ReadCount(std::int32_t& n, std::size_t minBytesEach, std::int32_t limit = INT32_MAX);
  // The same for a list whose format reads a count of 0 or less as nothing
  // stored (the list is kept or emptied as its reader says): a negative
  // count reads as 0.
  bool ReadCountOrNone(std::int32_t& n, std::size_t minBytesEach, std::int32_t limit = INT32_MAX);
  // A length-prefixed string (int32 L = length + 1, then L bytes ending in NUL).
  bool ReadString(std::string& s);

  // --- writing
  void WriteRaw(const void* src, std::size_t n);
  void WriteInt32(std::int32_t v) { WriteRaw(&v, 4); }
  void WriteInt16(std::int16_t v) { WriteRaw(&v, 2); }
  void WriteUInt8(std::uint8_t v) { WriteRaw(&v, 1); }
  // Writes s up to its first NUL with its length word.
  void WriteString(const std::string& s);

  const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }

 private:
  RecordFile(Mode mode, std::string name) : m_mode(mode), m_name(std::move(name)) {}

  Mode m_mode;
  std::string m_name;
  std::vector<std::uint8_t> m_bytes;
  std::size_t m_pos = 0;
  bool m_ok = true;
  bool m_bUserFile = false;
  std::filesystem::path m_target;
  bool m_bReadOnlyWhenSaved = false;
};
