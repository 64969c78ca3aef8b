/*
 * Reads, upgrades, range-checks and writes one flow command. A command holds a kind byte (chara or
 * item numbering, chosen by the item flag), an int parameter list, optional move, shot and
 * condition-list blocks, and nested flows. Read takes the scalar fields through the base record,
 * then the blocks, the flows and the parameters, then upgrades old layouts, drops test-play-only
 * flows and normalizes. Normalize and CheckPaletteRefs walk into the nested flows, which walk
 * their own commands, so one call covers the whole tree. The thread-local counter bounds that
 * recursion while reading.
 */
#include <algorithm>
#include <initializer_list>

#include "stagedata/block_def.h"
#include "stagedata/chara_def.h"
#include "stagedata/database_sizes.h"
#include "stagedata/flow.h"
#include "stagedata/flow_vocabulary.h"
#include "stagedata/item_def.h"
#include "stagedata/record_util.h"
#include "stagedata/stage_context.h"

using stagedata::IndexBelow;

namespace {

// Commands hold flows and flows hold commands; a damaged file could nest
// them until the stack runs out. No stage comes near this depth.
constexpr int kMaxNesting = 32;
// Depth of FlowCommand::Read calls active on this thread; thread_local, so reads on separate
// threads each count their own depth.
thread_local int t_nesting = 0;

// Raises the depth for the life of one Read call and lowers it on every return, the early ones
// included.
struct NestingGuard {
  NestingGuard() { ++t_nesting; }
  ~NestingGuard() { --t_nesting; }
};

// Linear search; an empty list matches nothing, which lets an upgrade row apply to only one of the
// two numberings.
bool Has(std::initializer_list<int> kinds, int kind) {
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

}  // namespace

// Opens slot i by moving elements i..n-2 up one place. The last element is dropped, and slot i
// keeps its old value for the caller to overwrite, so the list must already have its final size.
// Example: {a,b,c,d} with i=1 becomes {a,b,b,c}.
void InsertIntSlot(CheckedArray<std::int32_t>& list, int i) {
  int n = list.Count();
  for (int k = n - 1; k > i && k >= 1; --k) list.At(k) = list.At(k - 1);
}

// Registers the fields in the current layout, then sets the defaults: no move, shot or condition
// block, and screen-only on.
FlowCommand::FlowCommand() {
  RegisterFields(RecordVersion);
  SetDefaults();
}

// Default construction followed by the assignment, so the blocks are copied
// into blocks of the new command.
FlowCommand::FlowCommand(const FlowCommand& src) : FlowCommand() { *this = src; }

// Copies the registered fields through the base record, then each member by hand; the three blocks
// go through Assign(Get()) and the flow list through Assign rather than by plain assignment of the
// holders.
FlowCommand& FlowCommand::operator=(const FlowCommand& src) {
  if (this == &src) return *this;
  DataRecord::operator=(src);
  m_byItemFlag = src.m_byItemFlag;
  m_byKind = src.m_byKind;
  m_vecParams = src.m_vecParams;
  m_strCode = src.m_strCode;
  m_Move.Assign(src.m_Move.Get());
  m_Shot.Assign(src.m_Shot.Get());
  m_sUseTime = src.m_sUseTime;
  m_sUseTimeStep = src.m_sUseTimeStep;
  m_byZeroUseTime = src.m_byZeroUseTime;
  m_sSound = src.m_sSound;
  m_byScreenOnly = src.m_byScreenOnly;
  m_sAnime = src.m_sAnime;
  m_CondList.Assign(src.m_CondList.Get());
  m_vecFlows.Assign(src.m_vecFlows);
  return *this;
}

FlowCommand::FlowCommand(FlowCommand&&) noexcept = default;
FlowCommand& FlowCommand::operator=(FlowCommand&&) noexcept = default;
FlowCommand::~FlowCommand() = default;

void FlowCommand::SetDefaults() {
  Clear();
  m_Move.Release();
  m_Shot.Release();
  m_CondList.Release();
  m_byScreenOnly = 1;
}

// The field order here is the read and write order, and it is the same for every version.
void FlowCommand::RegisterFields(int) {
  ClearFieldTables();
  AddByte(&m_byItemFlag);
  AddByte(&m_byKind);
  AddShort(&m_sUseTime);
  AddShort(&m_sUseTimeStep);
  AddByte(&m_byZeroUseTime);
  AddShort(&m_sSound);
  AddByte(&m_byScreenOnly);
  AddShort(&m_sAnime);
  AddString(&m_strCode);
}

namespace {

// A present block is read into the command's block (made when missing); an
// absent one releases it.
template <class T>
bool ReadBlock(EdObjectHolder<T>& holder, RecordFile& f) {
  // Each block is a 32-bit presence flag followed, when non-zero, by the block's own record.
  std::int32_t flag = 0;
  if (!f.ReadInt32(flag)) return false;
  if (flag != 0) {
    // An existing block is read over in place; only a missing one is created.
    if (!holder) holder.Create();
    holder->Read(f);
  } else {
    holder.Release();
  }
  return f.Ok();
}

template <class T>
void WriteBlock(EdObjectHolder<T>& holder, RecordFile& f) {
  // Writes the form ReadBlock expects: 1 and the block, or 0 alone.
  f.WriteInt32(holder ? 1 : 0);
  if (holder) holder->Write(f);
}

}  // namespace

void FlowCommand::Read(RecordFile& f) {
  NestingGuard guard;
  // The guard has already counted this call, so depth 32 still reads and the 33rd nested command
  // fails the file.
  if (t_nesting > kMaxNesting) {
    f.Fail("flows nested too deeply");
    return;
  }
  DataRecord::Read(f);
  if (!f.Ok()) return;
  const int v = g_nFileVersion;
  // Block order is move, shot, then the condition list for files from 764 on; an older file leaves
  // m_CondList as it was before this read.
  if (!ReadBlock(m_Move, f)) return;
  if (!ReadBlock(m_Shot, f)) return;
  if (v >= 764 && !ReadBlock(m_CondList, f)) return;
  if (!ReadFlowDefVector(m_vecFlows, f)) return;
  std::int32_t n = 0;
  if (!f.ReadCountOrNone(n, 4)) return;
  // A count below 1 leaves the parameter list as it was; otherwise the list is sized to n and
  // filled with n raw 4-byte values.
  if (n >= 1) {
    m_vecParams.resize(static_cast<std::size_t>(n), 0);
    if (!f.ReadRaw(m_vecParams.data(), static_cast<std::size_t>(n) * 4)) return;
  }
  // Upgrade works on the parameters as stored in the file, before Normalize resizes them to the
  // current table count.
  if (v < RecordVersion) Upgrade(v);
  if (!KeepTestPlayOnlyFlows()) RemoveTestPlayOnlyFlows(m_vecFlows);
  Normalize();
}

// A row applies when the file is older than the row's version and the command's kind is listed for
// its numbering. Rows run in ascending version order, so each sees what all earlier rows left.
void FlowCommand::Upgrade(int v) {
  auto& P = m_vecParams;
  auto p = [&](int i) -> std::int32_t& { return P.At(i); };
  auto size = [&](int n) { P.resize(static_cast<std::size_t>(n), 0); };
  auto insert = [&](int i) { InsertIntSlot(P, i); };
  // A row applies below its version to the chara kinds (item flag 0) or the
  // item kinds (any other flag) it names, in the numbering current when it runs.
  auto row = [&](int below, std::initializer_list<int> chara, std::initializer_list<int> item) {
    if (v >= below) return false;
    return IsItemCommand() ? Has(item, m_byKind) : Has(chara, m_byKind);
  };
  // Shifts the status-item indices p(4) and p(13) by `by` from `from` upward. Each shift happens
  // only in its group's mode (p(0)==0 or p(6)==2) and when its owner (p(3) or p(12)) is not
  // systemWhose. Example, from=10, by=1: p(4)=12 becomes 13, and p(4)=9 stays.
  auto statusItemStep = [&](int from, int by, int systemWhose) {
    if (p(0) == 0 && p(3) != systemWhose && p(4) >= from) p(4) += by;
    if (p(6) == 2 && p(12) != systemWhose && p(13) >= from) p(13) += by;
  };

  if (row(145, {17}, {2})) size(11);
  if (row(166, {35}, {20})) { size(2); p(1) = 1; }
  if (row(168, {22}, {7})) statusItemStep(10, 1, 2);
  // size() pads to the final count first, then insert moves the tail up so the new slot can be
  // set.
  if (row(189, {21}, {6})) { size(17); insert(2); p(2) = 0; }
  if (row(194, {31}, {16})) { size(16); insert(6); p(6) = 1; }
  if (row(195, {29, 30}, {14, 15})) { size(3); insert(1); p(1) = 0; }
  if (row(203, {14, 15}, {})) size(0);
  if (row(203, {16}, {})) size(5);
  if (row(203, {22}, {7})) statusItemStep(5, 1, 2);
  if (row(210, {23}, {8})) { if (p(0) != 2 && p(1) >= 6) p(1) += 1; }
  // Example: p(0)=3 and p(1)=119 goes to 120 and is held at 119.
  if (row(219, {25}, {10})) {
    if (p(0) == 3) {
      p(1) += 1;
      if (p(1) > 119) p(1) = 119;
    }
  }
  if (row(220, {11}, {}) && m_Shot) {
    m_Shot->m_sGraphic = static_cast<std::int16_t>(m_Shot->m_sGraphic + 1);
    if (m_Shot->m_sGraphic > 119) m_Shot->m_sGraphic = 119;
  }
  if (row(514, {5}, {}) && m_Move) {
    m_Move->m_sAngle = 0;
    m_Move->m_sAngleStep = 0;
    m_Move->m_byMirrorAngle = 1;
  }
  if (row(545, {19}, {4})) { size(21); p(10) = 1; }
  if (row(545, {31}, {16})) { size(16); p(11) = 0; }
  if (row(546, {19}, {4})) p(10) = (p(0) == 0 || p(0) == 7) ? 1 : 0;
  if (row(547, {19}, {4})) { size(21); p(11) = 0; p(12) = 0; p(13) = 0; p(14) = 1; p(15) = 0; }
  if (row(547, {31}, {16})) { size(16); p(12) = 0; p(13) = 0; }
  if (row(556, {19}, {4})) { size(21); p(16) = 1; }
  if (row(722, {17}, {2})) { if (p(0) >= 2) p(0) += 1; }
  if (row(723, {19}, {4})) { size(21); p(17) = 0; }
  if (row(723, {31}, {16})) { size(16); p(14) = 0; }
  if (row(726, {37}, {22})) { size(5); p(0) = 11; }
  if (row(727, {37}, {22})) {
    if (p(0) == 11) {
      // Each threshold is tested against the value already raised, so the increments chain. p(1)=4
      // passes 1, 2 and 3 and ends at 7; p(1)=14 passes all seven and ends at 21.
      for (int a : {1, 2, 3, 13, 14, 15, 16}) {
        if (p(1) > a) p(1) += 1;
      }
    }
  }
  // From here on the kinds are in the current numbering.
  if (v < 734) {
    // Chara kinds from 24 and item kinds from 9 move up by one. Rows above this point name kinds
    // in the older numbering, rows below in the new one. Example: chara kind 30 from a version-700
    // file is matched as 30 above and as 31 below.
    if (IsItemCommand() ? m_byKind >= 9 : m_byKind >= 24) m_byKind = static_cast<std::uint8_t>(m_byKind + 1);
  }
  if (row(734, {38}, {23})) { if (p(0) >= 24) p(0) += 1; }
  if (row(747, {21}, {6})) { size(17); p(10) = 0; p(11) = 1; p(14) = 0; }
  if (row(760, {16}, {})) { size(5); p(3) = 0; }
  // Creates the condition block with m_byUseConditions 0, as files before 764 carry no such block.
  if (row(764, {16}, {})) m_CondList.Create().m_byUseConditions = 0;
  if (row(767, {9}, {})) { if (p(0) >= 4) p(0) += 6; }
  if (row(767, {20}, {5}) && m_Move) {
    if (m_Move->m_byMoveMode >= 2) m_Move->m_byMoveMode = static_cast<std::uint8_t>(m_Move->m_byMoveMode + 3);
  }
  if (row(767, {21}, {6})) { size(17); insert(0); p(0) = 0; }
  if (row(767, {22}, {7})) {
    if (p(0) == 0 && p(3) >= 2) p(3) += 3;
    if (p(6) == 2 && p(12) >= 2) p(12) += 3;
  }
  if (row(767, {23}, {8})) { if (p(0) >= 2) p(0) += 3; }
  if (row(820, {23}, {8})) size(6);
  if (row(879, {28}, {13})) { size(2); p(1) = 0; }
  if (row(882, {20}, {5}) && m_Move) {
    m_Move->m_byUseX = 1;
    m_Move->m_byUseY = 1;
  }
  // Here the status-item step uses owner 5 and a step of 2; for example p(4)=7 becomes 9.
  if (row(882, {22}, {7})) { size(25); p(18) = 0; p(19) = 0; statusItemStep(6, 2, 5); }
  if (row(891, {19}, {4})) { size(21); if (p(0) == 8) p(0) += 1; }
  if (row(891, {29}, {14})) { size(10); if (p(1) == 4) p(1) += 1; }
  if (row(891, {32}, {17})) { size(16); if (p(1) == 4) p(1) += 1; }
  if (row(892, {20}, {5}) && m_Move) m_Move->m_byRefPoint = 2;
  if (row(892, {22}, {7})) { size(25); p(20) = 2; p(21) = 0; }
  if (row(898, {38}, {23})) { if (p(0) == 32 && p(1) >= 0) p(1) += 1; }
  if (row(899, {38}, {23})) {
    switch (p(0)) {
      case 11:
        if (p(1) >= 14) p(1) += 1;
        break;
      case 13: case 14: case 15: case 29:
        if (p(1) >= 0) p(1) += 1;
        break;
      case 22:
        // Two steps in a row: 0 becomes 2, any larger non-negative value also gains 2, and
        // negatives stay.
        if (p(1) >= 0) p(1) += 1;
        if (p(1) >= 1) p(1) += 1;
        break;
      default:
        break;
    }
  }
  if (row(915, {17}, {2})) size(11);
  if (row(944, {17}, {2})) { size(11); p(10) = 1; }
  if (row(965, {29}, {14})) { size(10); insert(6); p(6) = 1; }
  if (row(969, {19}, {4})) { size(21); p(19) = 0; }
  if (row(969, {22}, {7})) { size(25); insert(14); p(14) = 0; }
  if (row(971, {16}, {1})) { size(5); p(4) = 0; }
  if (row(971, {19}, {4})) { size(21); p(20) = 0; }
  if (row(971, {20}, {5})) { size(1); p(0) = 0; }
  if (row(971, {21}, {6})) { size(17); p(16) = 0; }
  if (row(971, {22}, {7})) { size(25); p(23) = 0; }
  if (row(971, {23}, {8})) { size(6); p(5) = 0; }
  if (row(971, {24}, {9})) { size(4); p(3) = 0; }
  if (row(972, {}, {1})) size(2);
  if (row(973, {22}, {7})) { size(25); insert(5); }
  if (row(983, {13, 14}, {})) { size(1); p(0) = 0; }
  if (row(984, {22}, {7})) {
    if (p(0) == 2) p(5) += 1;
    if (p(7) == 4) p(15) += 1;
  }
  if (row(985, {22}, {7})) {
    if (p(5) == 0) p(5) = 1;
    if (p(15) == 0) p(15) = 1;
  }
}

// Normalizes first, so the stored indices and the parameter count agree with the current tables;
// the sections follow Read's order.
void FlowCommand::Write(RecordFile& f) {
  Normalize();
  DataRecord::Write(f);
  WriteBlock(m_Move, f);
  WriteBlock(m_Shot, f);
  // The layout of the version written: files before 764 have no
  // condition-list block.
  if (g_nDataVersion >= 764) WriteBlock(m_CondList, f);
  WriteFlowDefVector(m_vecFlows, f);
  // Count, then the raw 4-byte values, as Read expects; an empty list writes only the 0 count.
  f.WriteInt32(m_vecParams.Count());
  if (!m_vecParams.empty()) f.WriteRaw(m_vecParams.data(), m_vecParams.size() * 4);
}

// Out-of-range anime and sound become 0. The parameter list takes the count of the kind's table
// entry, padding with 0 or cutting the tail. A few kinds then get their index parameter reset.
void FlowCommand::Normalize() {
  const DatabaseSizes& db = GetDatabaseSizes();
  if (!IndexBelow(m_sAnime, db.AnimeCount())) m_sAnime = 0;
  if (!IndexBelow(m_sSound, db.SoundCount())) m_sSound = 0;
  // A kind outside the tables gets no parameters.
  m_vecParams.resize(static_cast<std::size_t>(CommandParamCount(m_byItemFlag, m_byKind)), 0);

  // clamp resets parameter i to `reset` when the list has slot i and IndexBelow rejects its value
  // against count; a list shorter than i+1 is left alone.
  auto clamp = [&](int i, int count, int reset) {
    if (i < m_vecParams.Count() && !IndexBelow(m_vecParams.At(i), count)) m_vecParams.At(i) = reset;
  };
  const bool item = IsItemCommand();
  const int k = m_byKind;
  // Chara kinds 26..36 are item kinds 11..21.
  const int ck = item ? (k >= 11 && k <= 21 ? k + 15 : -1) : k;
  if (!item && k == 12 && m_Shot) {
    // Read as signed, so a byte of 255 is -1 and is rejected like any other value outside the
    // sword table.
    int type = static_cast<std::int8_t>(m_Shot->m_byTrajectory);
    if (!IndexBelow(type, db.SwordTypeCount())) {
      m_Shot->m_byTrajectory = 0;
      type = 0;
    }
    // Use time becomes the sum of the type's frame times, held at 9999 after each add. Example:
    // times 3000, 4000 and 5000 give 3000, 7000, then 12000 held to 9999. This check fails only
    // when type 0 is also outside the table, and the use time is then left as it was.
    if (IndexBelow(type, db.SwordTypeCount())) {
      int sum = 0;
      const int frames = db.SwordFrameCount(type);
      for (int i = 0; i < frames; ++i) {
        sum += static_cast<std::int16_t>(db.SwordFrameTime(type, i));
        if (sum >= 9999) sum = 9999;
      }
      m_sUseTime = static_cast<std::int16_t>(sum);
    }
  }
  switch (ck) {
    case 26:
      // Only mode 4 of this kind carries a bitmap index in p(1); other modes are left alone.
      if (!m_vecParams.empty() && m_vecParams.At(0) == 4) clamp(1, db.CharaBitmapCount(), 1);
      break;
    case 27: clamp(0, db.AnimeSetCount(), 0); break;
    case 28: clamp(0, db.AnimeCount(), 1); break;
    case 29: clamp(0, db.EffectCount(), 1); break;
    case 30: clamp(0, db.CharaEffectCount(), 1); break;
    case 31: clamp(0, db.ScreenEffectCount(), 1); break;
    case 32: clamp(0, db.PictureCount(), 1); break;
    case 35: clamp(0, db.SoundCount(), 1); break;
    case 36: clamp(0, db.BgmCount(), 1); break;
    default: break;
  }
  for (auto& flow : m_vecFlows) flow.Normalize();
}

namespace {

// Summon palette: 0 common, 1 stage (template kinds 1 and 2).
int SummonPaletteKind(int summonPalette) {
  if (summonPalette == 0) return 1;
  if (summonPalette == 1) return 2;
  return 0;
}

}  // namespace

// Resets references into the block, chara and item palettes that IndexBelow rejects against the
// palette's current length; a reference whose palette lookup gives null is left as is. Unlike
// Normalize, this depends on the palettes rather than the database sizes.
void FlowCommand::CheckPaletteRefs() {
  auto takeItem = [&]() {
    // Needs p(0), the summon palette, and p(1), the item index; an index past that palette becomes
    // 1.
    if (m_vecParams.Count() < 2) return;
    auto* items = ItemPaletteOf(SummonPaletteKind(m_vecParams.At(0)));
    if (items && !IndexBelow(m_vecParams.At(1), items->Count())) m_vecParams.At(1) = 1;
  };
  if (!IsItemCommand()) {
    switch (m_byKind) {
      case 11:
      case 12:
        if (m_Shot) {
          auto* items = ItemPaletteOf(m_Shot->m_byItemPalette);
          // An out-of-range item reference clears both the palette and the index to 0.
          if (items && !IndexBelow(m_Shot->m_sItemIndex, items->Count())) {
            m_Shot->m_byItemPalette = 0;
            m_Shot->m_sItemIndex = 0;
          }
        }
        break;
      case 13:
      case 14:
      case 15:
        if (m_Shot) {
          const int pk = SummonPaletteKind(m_Shot->m_bySummonPalette);
          // -1 marks that no palette was found, which skips the reset below.
          int count = -1;
          if (m_byKind == 13) {
            if (auto* l = BlockPaletteOf(pk)) count = l->Count();
          } else if (m_byKind == 14) {
            if (auto* l = CharaPaletteOf(pk)) count = l->Count();
          } else {
            if (auto* l = ItemPaletteOf(pk)) count = l->Count();
          }
          if (count >= 0 && !IndexBelow(m_Shot->m_sSummonIndex, count)) m_Shot->m_sSummonIndex = 1;
        }
        break;
      case 25:
        takeItem();
        break;
      default:
        break;
    }
  } else if (m_byKind == 10) {
    takeItem();
  }
  for (auto& flow : m_vecFlows) flow.CheckPaletteRefs();
}

bool ReadFlowCommandVector(CheckedArray<FlowCommand>& list, RecordFile& f) {
  return stagedata::ReadList(list, f, kMinFlowCommandBytes);
}

void WriteFlowCommandVector(CheckedArray<FlowCommand>& list, RecordFile& f) { stagedata::WriteList(list, f); }
