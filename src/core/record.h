// The record base. Every record the system keeps in a file derives from
// DataRecord and declares, per file version, which members are stored and in
// which order (RegisterFields); the base reads and writes them in the one
// binary layout of record files:
//   int32 version (file head only), int32 N, N numeric members (raw bytes),
//   int32 S, S strings (int32 length + 1, then the bytes and a NUL unless
//   empty), then the derived class's extras.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#include "core/checked.h"
#include "core/record_file.h"

// The data version of this system, written at the head of every record file.
inline constexpr std::int32_t RecordVersion = 992;

// The version written and registered for; 0 until InitRecordGlobals.
extern std::atomic<std::int32_t> g_nDataVersion;
// The version word of the record file opened last.
extern std::atomic<std::int32_t> g_nFileVersion;
// 1 when the last opened file was refused as newer, 0 when it was accepted.
extern std::atomic<std::int32_t> g_bNewerFile;
// When 1, strings read from record files lose their carriage returns.
extern std::atomic<std::int32_t> g_bStripCr;
// Sink for 4-byte values that only older files carry.
extern thread_local std::int32_t g_nDiscard;

// What start-up does before the first record file is touched.
void InitRecordGlobals();

class DataRecord;

struct FieldDesc {
  DataRecord* owner = nullptr;
  void* address = nullptr;
  std::int32_t count = 0;
  std::int8_t width = 0;
};

struct StringFieldDesc {
  DataRecord* owner = nullptr;
  std::string* address = nullptr;
};

// The descriptors' sizes on the 32-bit original, as the reports name them.
template <>
struct ReportedSize<FieldDesc> {
  static constexpr int value = 16;
};
template <>
struct ReportedSize<StringFieldDesc> {
  static constexpr int value = 8;
};

using RecordFilePtr = std::unique_ptr<RecordFile>;

class DataRecord {
 public:
  DataRecord() = default;
  // A copy or move starts with no descriptors: descriptors point into their
  // own record, and every operation registers before it uses them.
  DataRecord(const DataRecord&) {}
  DataRecord(DataRecord&&) noexcept {}
  DataRecord& operator=(const DataRecord& src);
  DataRecord& operator=(DataRecord&& src) noexcept { return *this = static_cast<const DataRecord&>(src); }
  virtual ~DataRecord() = default;

  virtual void OnAssignSource(int version) {}
  virtual void RegisterFields(int version) {}
  // The body at the file's position. Derived classes call the base first,
  // then read their extras (stopping when !f.Ok()), then upgrade.
  virtual void Read(RecordFile& f);
  virtual void Write(RecordFile& f);

  void ReadStrings(RecordFile& f);
  void WriteStrings(RecordFile& f);

  // Opens a record file and checks its version word; null when the file
  // cannot be opened, is newer than this system, or has no version word.
  // The path is resolved and the file opened and read in one walk.
  // *present tells the file is there, opened or not.
  static RecordFilePtr OpenRead(const char* path, bool* present = nullptr);
  // Starts a record file (its version word written); null while the quit
  // flag is set, and for a path that is refused. The path is resolved here,
  // once: the save goes where it led.
  static RecordFilePtr OpenWrite(const char* path);
  // Closes a file; a file being written is saved now. False when that failed.
  // A file marked MarkReadOnlyWhenSaved that was saved but could not be
  // marked gets a report line, and counts as saved.
  static bool CloseFile(RecordFilePtr& f);

  // False when the file could not be opened, was newer, or was damaged.
  bool Load(const char* path);
  bool Load(const std::string& path) { return Load(path.c_str()); }
  // False while the quit flag is set, and when the file could not be saved
  // (the previous file then stays whole).
  bool Save(const char* path);
  bool Save(const std::string& path) { return Save(path.c_str()); }

  void Clear();
  void CopyValues(const DataRecord& src);
  void StripCr();

  static void ReportLoadFailure(const std::string& path);

  int NumericFieldCount() const { return m_fields.Count(); }

 protected:
  void ClearFieldTables();

  template <class T>
  void AddInt(T* member, int count = 1) {
    static_assert(sizeof(T) == 4 && std::is_integral_v<T>, "AddInt takes 4-byte integers");
    Add(member, count, 4);
  }
  template <class T>
  void AddShort(T* member, int count = 1) {
    static_assert(sizeof(T) == 2 && std::is_integral_v<T>, "AddShort takes 2-byte integers");
    Add(member, count, 2);
  }
  template <class T>
  void AddByte(T* member, int count = 1) {
    static_assert(sizeof(T) == 1 && std::is_integral_v<T>, "AddByte takes 1-byte integers");
    Add(member, count, 1);
  }
  void AddDouble(double* member, int count = 1) { Add(member, count, 8); }
  void AddString(std::string* member, int count = 1);

 private:
  void Add(void* member, int count, int width);
  void RegisterConst(int version) const { const_cast<DataRecord*>(this)->RegisterFields(version); }

  mutable CheckedArray<FieldDesc> m_fields;
  mutable CheckedArray<StringFieldDesc> m_strings;
};

// --- the player's own files (saves, replays, rankings, options). A damaged
// one (cut short, a count beyond its record, a newer version) is refused
// whole with a report line naming it; the reading itself never ends the
// program, whatever the file holds.

// DataRecord::OpenRead for a file of the player's: the file is marked as
// one (MarkUserFile); one that is there but cannot be opened because it is
// newer gets its report line. *present tells the file is there, opened or not.
RecordFilePtr OpenUserFile(const std::string& path, bool* present = nullptr);
// Reads a record file of the player's into record, as DataRecord::Load
// does. Bytes after the end of the record are not read (a report line says
// so). *refused tells a file that is there but was not read.
bool LoadUserRecord(DataRecord& record, const std::string& path, bool* refused = nullptr);
// LoadUserRecord into a copy that record takes only when the whole file was
// read: a refused file leaves record as it was (its defaults at start-up).
template <class R>
bool LoadWholeUserRecord(R& record, const std::string& path, bool* refused = nullptr) {
  R loaded(record);
  if (!LoadUserRecord(loaded, path, refused)) return false;
  record = loaded;
  return true;
}
// The report line for bytes left after the last record of a file that was
// read whole; nothing when none are left or the file was refused.
void ReportTrailingBytes(const RecordFile& f);
