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
  static RecordFilePtr OpenRead(const char* path);
  // Starts a record file (its version word written); null while the quit flag is set.
  static RecordFilePtr OpenWrite(const char* path);
  // Closes a file; a file being written is saved now. False when that failed.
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
