/*
 * Implements DataRecord's reading, writing, copying and clearing over descriptor tables that
 * RegisterFields fills for a given version, plus opening and closing record files. Read, Write,
 * Clear, CopyValues, StripCr and assignment each register first: Read for the file's version and
 * then back to the data version, the others for the data version. OpenRead reads the whole file
 * and checks its version word, recording in globals whether it was newer; OpenWrite fixes the
 * target once and CloseFile writes it atomically. The user-file helpers wrap OpenRead so that a
 * damaged or newer file of the player's is refused with a report line.
 */
#include "core/record.h"

#include <cstring>

#include "core/report.h"
#include "platform/fs.h"
#include "platform/fs_ops.h"

std::atomic<std::int32_t> g_nDataVersion{0};
std::atomic<std::int32_t> g_nFileVersion{0};
std::atomic<std::int32_t> g_bNewerFile{0};
std::atomic<std::int32_t> g_bStripCr{0};
thread_local std::int32_t g_nDiscard = 0;

namespace {

// Paths are byte strings of at most 259 bytes; a longer one is refused, never cut.
constexpr std::size_t kMaxPath = 259;
// A record file is read whole; nothing the system stores comes near this.
constexpr std::size_t kMaxRecordFileBytes = 256u << 20;

}  // namespace

// Until this runs g_nDataVersion is 0, so OpenRead would refuse every file with a nonzero version
// word as newer.
void InitRecordGlobals() {
  g_nDataVersion = RecordVersion;
  g_bStripCr = 1;
  g_bNewerFile = 0;
}

// The base assignment copies no member values: it re-registers this record at the data version and
// lets src react through OnAssignSource, so each record keeps descriptors to its own members.
DataRecord& DataRecord::operator=(const DataRecord& src) {
  if (this == &src) return *this;
  RegisterFields(g_nDataVersion);
  // src is const but OnAssignSource is a non-const virtual hook, hence the cast.
  const_cast<DataRecord&>(src).OnAssignSource(g_nDataVersion);
  // The destination's own registration already names its own members, which
  // is what re-basing the source's descriptors onto it would give.
  return *this;
}

void DataRecord::ClearFieldTables() {
  m_fields.clear();
  m_strings.clear();
}

// Descriptors are kept in call order, which is the order members are read and written; width fits
// int8 for the 1, 2, 4 and 8 the Add helpers pass.
void DataRecord::Add(void* member, int count, int width) {
  FieldDesc d;
  d.owner = this;
  d.address = member;
  d.count = count;
  d.width = static_cast<std::int8_t>(width);
  m_fields.push_back(d);
}

void DataRecord::AddString(std::string* member, int count) {
  for (int i = 0; i < count; ++i) m_strings.push_back({this, member});
}

void DataRecord::Read(RecordFile& f) {
  // Registering for the file's version lays out older files by the fields they carried.
  RegisterFields(g_nFileVersion);
  std::int32_t n = 0;
  if (f.ReadInt32(n)) {
    for (std::int32_t i = 0; i < n; ++i) {
      if (i >= m_fields.Count()) {
        // A surplus entry: reported through the checked access (once per
        // descriptor field it consults; a file of the player's is only
        // refused), then this record is not read further.
        if (!f.IsUserFile())
          for (int k = 0; k < 3; ++k) m_fields.At(i);
        f.Fail("more numeric entries than the record has");
        break;
      }
      const FieldDesc& d = m_fields.At(i);
      // A negative count reads nothing; e.g. width 4 with count 3 reads 12 raw bytes straight into
      // the member.
      std::size_t bytes = static_cast<std::size_t>(d.width) * static_cast<std::size_t>(d.count < 0 ? 0 : d.count);
      // A short read ends the numeric part; the strings are then read only if f is still Ok.
      if (!f.ReadRaw(d.address, bytes)) break;
    }
    if (f.Ok()) ReadStrings(f);
  }
  // Registration returns to the data version so later Write, Clear and a derived upgrade see the
  // current layout.
  if (g_nFileVersion != g_nDataVersion) RegisterFields(g_nDataVersion);
}

void DataRecord::ReadStrings(RecordFile& f) {
  std::int32_t s = 0;
  if (!f.ReadInt32(s)) return;
  for (std::int32_t i = 0; i < s; ++i) {
    if (i >= m_strings.Count()) {
      if (!f.IsUserFile()) m_strings.At(i);
      f.Fail("more strings than the record has");
      break;
    }
    std::string value;
    // A failed string read stops here, leaving the remaining strings as they were.
    if (!f.ReadString(value)) break;
    *m_strings.At(i).address = std::move(value);
  }
  // Every registered string loses its '\r' characters, including ones this file did not supply.
  if (g_bStripCr) {
    for (auto& d : m_strings) std::erase(*d.address, '\r');
  }
}

void DataRecord::Write(RecordFile& f) {
  RegisterFields(g_nDataVersion);
  // The count written is the number of descriptors at the data version, matching what Read
  // registers when the file's version equals it.
  f.WriteInt32(m_fields.Count());
  for (const auto& d : m_fields) {
    f.WriteRaw(d.address, static_cast<std::size_t>(d.width) * static_cast<std::size_t>(d.count));
  }
  WriteStrings(f);
}

void DataRecord::WriteStrings(RecordFile& f) {
  f.WriteInt32(m_strings.Count());
  for (auto& d : m_strings) {
    // Each string is cut at its first NUL before writing, because the format ends a stored string
    // with one; the member itself is changed.
    std::size_t nul = d.address->find('\0');
    if (nul != std::string::npos) d.address->resize(nul);
    f.WriteString(*d.address);
  }
}

RecordFilePtr DataRecord::OpenRead(const char* path, bool* present) {
  if (present) *present = false;
  // A null or empty path is read as the name "err".
  std::string p = (path && *path) ? path : "err";
  // Over-long paths return null before any lookup, with *present false.
  if (p.size() > kMaxPath) return nullptr;
  // Resolved, opened and read in one walk: what is read is what the path
  // names now.
  ForgetFileTrouble();
  std::vector<std::uint8_t> bytes;
  const platform::ReadOutcome outcome =
      platform::ReadFileByName(p, platform::PathOrigin::User, kMaxRecordFileBytes, bytes);
  // *present is true for every outcome but Missing and Refused, so a too-large or unreadable file
  // still counts as there.
  if (present) *present = outcome != platform::ReadOutcome::Missing && outcome != platform::ReadOutcome::Refused;
  if (outcome != platform::ReadOutcome::Read) {
    // No record file of the system comes near the bound: such a file is
    // damaged, and is refused with a line as every other damage is.
    if (outcome == platform::ReadOutcome::TooLarge) {
      ReportPrintf("%s の読み込みに失敗しました！ (damaged file: larger than %zu bytes)", p.c_str(),
                   kMaxRecordFileBytes);
      NoteFileTrouble(p, Format("damaged file: larger than %zu bytes", kMaxRecordFileBytes));
    } else if (FileTroubleOf(p).empty()) {
      // No line of the folder guard said why.
      NoteFileTrouble(p, outcome == platform::ReadOutcome::Missing    ? "no such file"
                         : outcome == platform::ReadOutcome::NotAFile ? "not a regular file"
                                                                      : "cannot be read");
    }
    return nullptr;
  }
  auto f = RecordFile::FromBytes(std::move(bytes), p);
  std::int32_t version = 0;
  if (!f->ReadInt32(version)) return nullptr;  // no version word: reported as damaged
  // Set even for a newer file, so the report line can name its version.
  g_nFileVersion = version;
  // Compared unsigned, so a negative version word counts as newer than any data version; e.g. -1
  // becomes 4294967295.
  if (static_cast<std::uint32_t>(version) > static_cast<std::uint32_t>(g_nDataVersion.load())) {
    g_bNewerFile = 1;
    return nullptr;
  }
  g_bNewerFile = 0;
  return f;
}

RecordFilePtr DataRecord::OpenWrite(const char* path) {
  if (g_bQuit) return nullptr;
  std::string p = (path && *path) ? path : "err";
  if (p.size() > kMaxPath) return nullptr;
  // The real target is fixed now; CloseFile writes there even if the path would lead elsewhere
  // later.
  auto real = platform::ResolvePath(p, platform::PathOrigin::User);
  if (!real) return nullptr;
  auto f = RecordFile::ForWriting(p);
  f->SetTarget(std::move(*real));
  // The version word goes first, as OpenRead expects.
  f->WriteInt32(g_nDataVersion);
  return f;
}

bool DataRecord::CloseFile(RecordFilePtr& f) {
  if (!f) return false;
  bool ok = true;
  // Only a file in write mode touches the disk; a read file just returns whether its reading
  // stayed Ok.
  if (f->GetMode() == RecordFile::Mode::Write) {
    std::string error;
    std::optional<std::filesystem::path> real;
    if (!f->Target().empty()) {
      real = f->Target();
    } else {
      // Without a stored target the name is resolved again at close.
      real = platform::ResolvePath(f->Name(), platform::PathOrigin::User);
    }
    bool marked = true;
    if (!real) {
      error = "bad path";
      ok = false;
    } else {
      const auto mode = f->ReadOnlyWhenSaved() ? platform::SavedMode::ReadOnly : platform::SavedMode::Writable;
      ok = platform::WriteFileAtomic(*real, f->Bytes().data(), f->Bytes().size(), &error, mode, &marked);
    }
    if (!ok) ReportPrintf("%s の保存に失敗しました！ (%s)", f->Name().c_str(), error.c_str());
    if (ok && !marked) ReportPrintf("%s を読み取り専用にできませんでした", f->Name().c_str());
  } else {
    ok = f->Ok();
  }
  // f is released on every path, so it is null after the call whatever the outcome.
  f.reset();
  return ok;
}

bool DataRecord::Load(const char* path) {
  RecordFilePtr f = OpenRead(path);
  if (!f) return false;
  // Read failures surface through CloseFile, which returns f's Ok state.
  Read(*f);
  return CloseFile(f);
}

bool DataRecord::Save(const char* path) {
  if (g_bQuit) return false;
  RecordFilePtr f = OpenWrite(path);
  if (!f) return false;
  Write(*f);
  return CloseFile(f);
}

void DataRecord::Clear() {
  RegisterFields(g_nDataVersion);
  for (const auto& d : m_fields) {
    // Numeric members are zeroed bytewise, width times count bytes each.
    std::memset(d.address, 0, static_cast<std::size_t>(d.width) * static_cast<std::size_t>(d.count));
  }
  for (const auto& d : m_strings) d.address->clear();
}

void DataRecord::CopyValues(const DataRecord& src) {
  if (this == &src) return;
  RegisterFields(g_nDataVersion);
  // src is registered for the same version, so its descriptors point at its own members.
  src.RegisterConst(g_nDataVersion);
  for (int i = 0; i < m_fields.Count(); ++i) {
    const FieldDesc& d = m_fields.At(i);
    // src is indexed through the checked access, so a src with fewer descriptors is reported
    // fatally instead of read past its table.
    const FieldDesc& s = src.m_fields.At(i);
    std::size_t bytes = static_cast<std::size_t>(d.width) * static_cast<std::size_t>(d.count);
    std::size_t have = static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.count);
    // Only the smaller of the two sizes is copied, so differing widths or counts never write past
    // either member; memmove allows overlap.
    std::memmove(d.address, s.address, bytes < have ? bytes : have);
  }
  for (int i = 0; i < m_strings.Count(); ++i) *m_strings.At(i).address = *src.m_strings.At(i).address;
}

void DataRecord::StripCr() {
  RegisterFields(g_nDataVersion);
  for (const auto& d : m_strings) std::erase(*d.address, '\r');
}

void DataRecord::ReportLoadFailure(const std::string& path) {
  // Uses the flag left by the most recent OpenRead.
  if (g_bNewerFile) {
    ReportErrorBox("%s の読み込みに失敗しました！\n実行ファイル(.exe)より上位のバージョンのファイルは使用できません。",
                   path.c_str());
  } else {
    ReportErrorBox("%s の読み込みに失敗しました！", path.c_str());
  }
}

RecordFilePtr OpenUserFile(const std::string& path, bool* present) {
  // Cleared first, so that only this file's refusal counts below.
  g_bNewerFile = 0;
  bool there = false;
  RecordFilePtr f = DataRecord::OpenRead(path.c_str(), &there);
  if (f) {
    // Marking makes Read and ReadStrings refuse surplus entries without the fatal checked access.
    f->MarkUserFile();
  } else if (there && g_bNewerFile) {
    ReportPrintf("%s の読み込みに失敗しました！ (version %u is newer than %d)", path.c_str(),
                 static_cast<unsigned>(g_nFileVersion.load()), static_cast<int>(RecordVersion));
  }
  if (present) *present = there;
  return f;
}

bool LoadUserRecord(DataRecord& record, const std::string& path, bool* refused) {
  bool present = false;
  RecordFilePtr f = OpenUserFile(path, &present);
  bool ok = false;
  if (f) {
    record.Read(*f);
    // Leftover bytes are reported while f is still open, before CloseFile releases it.
    ReportTrailingBytes(*f);
    ok = DataRecord::CloseFile(f);
  }
  // A missing file is neither loaded nor refused; refused means present but not read whole.
  if (refused) *refused = present && !ok;
  return ok;
}

void ReportTrailingBytes(const RecordFile& f) {
  if (!f.Ok() || f.Remaining() == 0) return;
  ReportPrintf("%s : 記録の後ろの %zu バイトは読みませんでした", f.Name().c_str(), f.Remaining());
}

