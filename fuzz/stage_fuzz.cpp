// The stage file and common palette readers on hostile bytes. An input is
// read as it stands, and also taken as patches to a stage written by our
// own writers (pairs of a 16-bit offset and a 32-bit value), so the fuzzer
// reaches deep into the nested records from its first input.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/record.h"
#include "fuzz/fuzz_support.h"
#include "stagedata/common_palette.h"
#include "stagedata/stage_context.h"
#include "stagedata/stage_record.h"
#include "tests/support/stage_builder.h"

namespace {

const std::vector<std::uint8_t>& SeedStage() {
  static const std::vector<std::uint8_t> seed = [] {
    StageRecord s = testkit::MakeDemoStage();
    s.m_vecPlacedBlocks.resize(3);
    FlowDef& flow = s.m_vecCharaPalette[1].m_vecFlows[0];
    flow.m_vecConditions.emplace_back();
    flow.m_vecKeyConditions.emplace_back();
    FlowCommand shot;
    shot.m_byKind = 11;
    shot.m_Shot.Create();
    flow.m_vecCommands.push_back(shot);
    FlowCommand op;
    op.m_byKind = 16;
    op.m_CondList.Create().m_vecConditions.emplace_back();
    flow.m_vecCommands.push_back(op);
    WorkingStage() = s;
    auto f = RecordFile::ForWriting("seed");
    f->WriteInt32(RecordVersion);
    WorkingStage().Write(*f);
    return f->Bytes();
  }();
  return seed;
}

template <class T>
void ReadAsFile(T& record, const std::vector<std::uint8_t>& bytes) {
  auto f = RecordFile::FromBytes(bytes, "data\\levx\\fuzz.levx_000");
  std::int32_t version = 0;
  if (!f->ReadInt32(version)) return;
  if (static_cast<std::uint32_t>(version) > static_cast<std::uint32_t>(RecordVersion)) return;
  g_nFileVersion = version;
  record.Read(*f);
}

}  // namespace

std::vector<fuzzkit::Seed> fuzzkit::TargetSeeds() {
  fuzzkit::Init();
  static testkit::StubDatabaseSizes sizes;
  SetDatabaseSizes(&sizes);
  // The shared palette: the demo stage's own block, character and item lists.
  const StageRecord stage = testkit::MakeDemoStage();
  CommonPaletteData palette;
  palette.m_vecBlocks = stage.m_vecBlockPalette;
  palette.m_vecCharas = stage.m_vecCharaPalette;
  palette.m_vecItems = stage.m_vecItemPalette;
  auto f = RecordFile::ForWriting("seed");
  f->WriteInt32(RecordVersion);
  palette.Write(*f);
  return {{"stage.levx", SeedStage()}, {"palette.cpalx", f->Bytes()}};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzkit::Init();
  static testkit::StubDatabaseSizes sizes;
  SetDatabaseSizes(&sizes);
  const auto& seed = SeedStage();

  std::vector<std::uint8_t> raw(data, data + size);
  WorkingStage().SetDefaults();
  ReadAsFile(WorkingStage(), raw);
  CommonPaletteData palette;
  ReadAsFile(palette, raw);

  std::vector<std::uint8_t> patched = seed;
  for (std::size_t i = 0; i + 6 <= size; i += 6) {
    std::uint16_t offset = 0;
    std::int32_t value = 0;
    std::memcpy(&offset, data + i, 2);
    std::memcpy(&value, data + i + 2, 4);
    std::size_t at = offset % patched.size();
    std::size_t n = std::min<std::size_t>(4, patched.size() - at);
    std::memcpy(patched.data() + at, &value, n);
  }
  if (size % 7 == 3) patched.resize(size % patched.size());  // sometimes cut short as well
  WorkingStage().SetDefaults();
  ReadAsFile(WorkingStage(), patched);
  fuzzkit::Reset();
  return 0;
}
