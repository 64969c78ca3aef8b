#include "progress/replay.h"

#include <filesystem>

#include "core/paths.h"
#include "core/record_file.h"
#include "core/report.h"
#include "platform/fs.h"
#include "platform/fs_ops.h"
#include "platform/text.h"
#include "progress/save_slots.h"
#include "progress/system_time.h"
#include "progress/text_util.h"
#include "progress/user_paths.h"

namespace {

// Name parts longer than this are cut: the whole name then stays below the
// file-name limit even when every byte widens to three in UTF-8.
constexpr std::size_t kMaxReplayNameBytes = 60;
constexpr std::int32_t kMaxReplayValues = 1 << 26;

// The name part cut to its first kMaxReplayNameBytes bytes, never between the
// two bytes of a double-byte character.
std::string CutReplayName(const std::string& name) {
  std::size_t end = 0;
  while (end < name.size()) {
    std::size_t len = 1;
    if (platform::IsSjisLead(static_cast<unsigned char>(name[end])) && end + 1 < name.size() &&
        platform::IsSjisTrail(static_cast<unsigned char>(name[end + 1])))
      len = 2;
    if (end + len > kMaxReplayNameBytes) break;
    end += len;
  }
  return name.substr(0, end);
}

template <class T>
bool ReadKeepingVector(RecordFile& f, CheckedArray<T>& v) {
  std::int32_t n = 0;
  if (!f.ReadCountOrNone(n, sizeof(T), kMaxReplayValues)) return false;
  if (n <= 0) return true;
  CheckedArray<T> values(static_cast<std::size_t>(n));
  if (!f.ReadRaw(values.data(), static_cast<std::size_t>(n) * sizeof(T))) return false;
  v = std::move(values);
  return true;
}

template <class T>
void WriteVector(RecordFile& f, const CheckedArray<T>& v) {
  f.WriteInt32(v.Count());
  if (!v.empty()) f.WriteRaw(v.data(), v.size() * sizeof(T));
}

template <class V, class R>
void AppendRun(V& values, R& runs, std::int16_t word) {
  if (!values.empty() && values.back() == word && !runs.empty()) {
    ++runs.back();
  } else {
    values.push_back(word);
    runs.push_back(1);
  }
}

bool PathExists(const std::string& sjisPath) {
  auto real = platform::ResolvePath(sjisPath, platform::PathOrigin::User);
  return real && platform::Exists(*real);
}

std::uint64_t FreeBytesOfWorkRoot() {
  std::error_code ec;
  auto info = std::filesystem::space(platform::WorkRoot(), ec);
  if (ec) return 0;
  return info.available;
}

}  // namespace

// --- ReplayRecord

ReplayRecord::ReplayRecord() {
  RegisterFields(RecordVersion);
  Clear();
}

void ReplayRecord::RegisterFields(int version) {
  ClearFieldTables();
  AddInt(&m_nSeed);
  if (version >= 931) AddInt(&m_nCleared);
}

void ReplayRecord::Reset() {
  Clear();
  m_nSeed = 0;
  m_nCleared = 0;
  m_nFileVersion = 0;
  m_vecDirValues.clear();
  m_vecButtonValues.clear();
  m_vecDirRuns.clear();
  m_vecButtonRuns.clear();
  m_vecChoices.clear();
  Rewind();
}

void ReplayRecord::Rewind() {
  m_nDirIndex = m_nButtonIndex = m_nChoiceIndex = 0;
  m_nDirCounter = m_nButtonCounter = 0;
}

void ReplayRecord::Assign(const ReplayRecord& src) {
  if (this == &src) return;
  m_vecDirValues = src.m_vecDirValues;
  m_vecButtonValues = src.m_vecButtonValues;
  m_vecDirRuns = src.m_vecDirRuns;
  m_vecButtonRuns = src.m_vecButtonRuns;
  m_vecChoices = src.m_vecChoices;
  m_nSeed = src.m_nSeed;
  m_nCleared = src.m_nCleared;
  m_nFileVersion = src.m_nFileVersion;
}

void ReplayRecord::RecordFrame(const std::int16_t* keys) {
  AppendRun(m_vecDirValues, m_vecDirRuns, keys[0]);
  AppendRun(m_vecButtonValues, m_vecButtonRuns, keys[1]);
}

int ReplayRecord::PlayFrame(std::int16_t* keys) {
  if (m_nDirIndex >= m_vecDirValues.Count() || m_nButtonIndex >= m_vecButtonValues.Count()) return 1;
  keys[0] = m_vecDirValues.At(m_nDirIndex);
  // A run of 0 or less (damaged data) lasts one frame rather than for ever.
  if (++m_nDirCounter >= m_vecDirRuns.At(m_nDirIndex)) {
    m_nDirCounter = 0;
    ++m_nDirIndex;
  }
  keys[1] = m_vecButtonValues.At(m_nButtonIndex);
  if (++m_nButtonCounter >= m_vecButtonRuns.At(m_nButtonIndex)) {
    m_nButtonCounter = 0;
    ++m_nButtonIndex;
  }
  return 0;
}

void ReplayRecord::PushValue(std::int32_t value) { m_vecChoices.push_back(value); }

std::int32_t ReplayRecord::PopValue() {
  if (m_nChoiceIndex < 0 || m_nChoiceIndex >= m_vecChoices.Count()) return 0;
  return m_vecChoices.At(m_nChoiceIndex++);
}

void ReplayRecord::Read(RecordFile& f) {
  DataRecord::Read(f);
  const std::int32_t v = g_nFileVersion;
  if (f.Ok()) ReadKeepingVector(f, m_vecDirValues);
  if (f.Ok()) ReadKeepingVector(f, m_vecButtonValues);
  if (f.Ok() && v >= 974) ReadKeepingVector(f, m_vecChoices);
  if (f.Ok()) ReadKeepingVector(f, m_vecDirRuns);
  if (f.Ok()) ReadKeepingVector(f, m_vecButtonRuns);
  // Each value needs its run: a channel whose lengths differ cannot be played.
  if (f.Ok() && (m_vecDirValues.size() != m_vecDirRuns.size() || m_vecButtonValues.size() != m_vecButtonRuns.size())) {
    f.Fail("replay channel without its runs");
  }
  Rewind();
}

void ReplayRecord::Write(RecordFile& f) {
  DataRecord::Write(f);
  WriteVector(f, m_vecDirValues);
  WriteVector(f, m_vecButtonValues);
  if (g_nDataVersion >= 974) WriteVector(f, m_vecChoices);  // always, but for tests' older files
  WriteVector(f, m_vecDirRuns);
  WriteVector(f, m_vecButtonRuns);
}

// --- files

bool SaveReplayFile(const std::string& path, ReplayRecord& replay, ReplayStagePart& stage, ProgressData& snapshot) {
  RecordFilePtr f = DataRecord::OpenWrite(path.c_str());
  if (!f) return false;
  stage.WriteForReplay(*f);
  replay.Write(*f);
  // Files before 173 end without the progress snapshot.
  if (g_nDataVersion >= 173) snapshot.Write(*f);
  // The replay takes its name already read-only: the mark is set through
  // the folder it is written in, on the very file written.
  f->MarkReadOnlyWhenSaved();
  return DataRecord::CloseFile(f);
}

bool LoadReplayFile(const std::string& path, ReplayRecord& replay, ReplayStagePart& stage, ProgressData& progress) {
  RecordFilePtr f = OpenUserFile(path);
  if (!f) return false;
  const std::int32_t v = g_nFileVersion;
  // Everything is read into fresh records first: a refused file changes
  // nothing, and an older file never keeps choices of an earlier play.
  ReplayRecord loaded;
  ProgressData snapshot;
  stage.Read(*f);
  g_nFileVersion = v;
  if (f->Ok()) loaded.Read(*f);
  g_nFileVersion = v;
  if (f->Ok() && v >= 173) snapshot.Read(*f);
  ReportTrailingBytes(*f);
  if (!DataRecord::CloseFile(f)) return false;
  stage.Commit();
  loaded.m_nFileVersion = v;
  replay.Assign(loaded);
  replay.Rewind();
  if (v >= 173) progress = snapshot;
  return true;
}

std::string SanitizeReplayName(const std::string& name) {
  std::string out;
  for (std::size_t i = 0; i < name.size();) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (platform::IsSjisLead(c)) {
      if (i + 1 < name.size() && platform::IsSjisTrail(static_cast<unsigned char>(name[i + 1]))) {
        out.append(name, i, 2);
        i += 2;
      } else {
        out += '_';  // a lone lead byte
        ++i;
      }
      continue;
    }
    char ch = static_cast<char>(c);
    switch (ch) {
      case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
        ch = '_';
        break;
      case '.':
        if (!out.empty() && out.back() == '.') ch = '_';
        break;
      default:
        if (c < 0x20 || c == 0x7F) ch = '_';
        break;
    }
    out += ch;
    ++i;
  }
  // The name is followed by "." and the extension: a last "." would make "..".
  if (!out.empty() && out.back() == '.') out.back() = '_';
  return out;
}

bool MakeReplayFileName(std::string& out, const std::string& stagePath, int cleared, const ReplayNameInput& input) {
  const std::string ext = Format("rcdx_%s", std::to_string(RecordVersion).c_str());
  out.clear();
  if (stagePath.empty()) return true;
  std::string part = input.nameStyle == 1 ? input.stageTitle : SjisRemoveExtension(SjisFileNamePart(stagePath));
  // Cut before the variation goes on, so two variations of a long-named
  // stage keep names of their own.
  part = CutReplayName(part);
  VariationStageName(part, input.varOn, input.varVariable, input.varValue);
  part = SanitizeReplayName(part);

  const SystemTime t = GetLocalSystemTime();
  std::string name = Format("%04d_%02d%02d_%02d%02d%02d_", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
  name += part;
  name += cleared ? "_CLEAR_." : ".";
  name += ext;

  const std::string base = std::string(UserDataPath(UserPath::ReplayFolder)) + name;
  std::string path = base;
  for (int i = 2; i <= 999 && PathExists(path); ++i) MakeNumberedCopyName(path, base, i);
  out = path;
  return true;
}

// --- the session

void ReplaySession::BeginRecording(const ProgressData& live, std::int32_t seed) {
  m_previous.snapshot = m_current.snapshot;
  m_current.snapshot = live;
  m_previous.record.Assign(m_current.record);
  m_current.record.Reset();
  m_current.record.m_nSeed = seed;
  m_nAutoSaved = 0;
}

int ReplaySession::AutoSave(const AutoSaveContext& ctx, ReplayStagePart& stage) {
  ReplayRecord& rec = m_current.record;
  if (ctx.playback || !ctx.projectRecording || ctx.startStageDirect || ctx.testPlay || m_nAutoSaved) return 0;
  if (!ctx.stageAllowsReplay && !ctx.replayOnForced) return 0;
  if (ctx.userAutoSave == 0 || (ctx.userAutoSave == 1 && !rec.m_nCleared)) return 0;
  m_nAutoSaved = 1;
  const std::uint64_t free = ctx.freeBytes ? ctx.freeBytes() : FreeBytesOfWorkRoot();
  if (free <= kReplayMinFreeBytes) {
    ReportErrorBox("リプレイファイルの保存に失敗しました...ストレージを100MB以上空けてください。");
    return 0;
  }
  if (rec.m_vecDirValues.empty()) return 0;
  std::string path;
  MakeReplayFileName(path, ctx.stagePath, rec.m_nCleared, ctx.name);
  if (!SaveReplayFile(path, rec, stage, m_current.snapshot)) {
    // The play goes on: a replay that could not be written is reported, and
    // the player keeps the game.
    ReportErrorBox("リプレイファイルの保存に失敗しました。\n%s", path.c_str());
    return 1;
  }
  return 1;
}

ReplayKeysResult ReplaySession::SaveKeys(const ReplayKeysContext& ctx) {
  ReplayKeysResult r;
  if (ctx.playback || !ctx.projectRecording || !ctx.projectKeySave) return r;
  if (m_nKeyCooldown > 0) --m_nKeyCooldown;
  if (!ctx.f1Held && !ctx.f2Held) return r;
  r.kind = ctx.f1Held ? 0 : 1;
  const ReplayRecord& play = r.kind == 0 ? m_current.record : m_previous.record;
  const bool allowed = !play.m_vecDirValues.empty() && (ctx.stageAllowsReplay || ctx.replayOnForced);
  // A refusal buzzes at most once per cooldown while the key stays down; a
  // permitted key saves at every call (each save waits for its question).
  if (!allowed) {
    if (m_nKeyCooldown > 0) return r;
    m_nKeyCooldown = kReplayKeyCooldown;
    r.action = ReplayKeysResult::Refused;
    return r;
  }
  r.action = ReplayKeysResult::Save;
  return r;
}
