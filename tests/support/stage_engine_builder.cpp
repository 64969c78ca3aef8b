/*
 * Turns text rows into a stage record and runs a stage scene on it. MakeEngineStage lays out
 * blocks, characters and items cell by cell. EngineRig keeps the record, system data, scripted
 * hooks and recording audio as members and attaches the scene to them by address. A test builds
 * the rig, may adjust rig.stage, calls Start, and then calls Run to play frames.
 */
#include "tests/support/stage_engine_builder.h"

namespace testkit {

StageRecord MakeEngineStage(const std::vector<std::string>& rows) {
  StageRecord s;
  s.SetDefaults();
  s.m_strName = "engine";
  int w = 0;
  // The width is the longest row; shorter rows simply have no placements past their end. Rows
  // "###" and "#" give a 3 x 2 stage.
  for (const auto& r : rows) w = std::max(w, static_cast<int>(r.size()));
  s.m_nWidth = w;
  s.m_nHeight = static_cast<int>(rows.size());
  s.m_nGameSpeed = 10;
  // Palette entry 0 is empty, 1 has hit 1 and 2 has hit 2; '#' copies entry 1 and '!' copies entry
  // 2.
  ResizeBlockList(s.m_vecBlockPalette, 3);
  s.m_vecBlockPalette[0].m_sGraphic = 0;
  s.m_vecBlockPalette[0].m_byHit = 0;
  s.m_vecBlockPalette[1].m_sGraphic = 1;
  s.m_vecBlockPalette[1].m_byHit = 1;
  s.m_vecBlockPalette[2].m_sGraphic = 2;
  s.m_vecBlockPalette[2].m_byHit = 2;
  for (int y = 0; y < s.m_nHeight; ++y) {
    const std::string& r = rows[static_cast<std::size_t>(y)];
    for (int x = 0; x < static_cast<int>(r.size()); ++x) {
      const char ch = r[static_cast<std::size_t>(x)];
      if (ch == '#' || ch == '!') {
        BlockDef b = s.m_vecBlockPalette[ch == '#' ? 1 : 2];
        b.m_sX = static_cast<std::int16_t>(x);
        b.m_sY = static_cast<std::int16_t>(y);
        s.m_vecPlacedBlocks.push_back(b);
      } else if (ch == 'H' || ch == 'E' || ch == 'B') {
        CharaDef c;
        c.m_sX = static_cast<std::int16_t>(x);
        c.m_sY = static_cast<std::int16_t>(y);
        c.m_nHeldItem = -1;
        c.m_sGraphic = 1;
        // The hero gets controller 0 and kind 0; 'E' and 'B' get controller 1 and kind 1, and 'B'
        // also sets the block-character flag.
        c.m_byController = ch == 'H' ? 0 : 1;
        c.m_byKind = ch == 'H' ? 0 : 1;
        c.m_nMaxHp = 10;
        c.m_byDir = 1;
        if (ch == 'B') c.m_byBlockChara = 1;
        s.m_vecPlacedCharas.push_back(c);
      } else if (ch == 'I') {
        ItemDef i;
        i.m_sX = static_cast<std::int16_t>(x);
        i.m_sY = static_cast<std::int16_t>(y);
        i.m_sGraphic = 1;
        i.m_sSound = 3;
        FlowCommand cmd;
        cmd.m_byItemFlag = 1;
        cmd.m_byKind = 1;
        i.m_vecTakeCommands.push_back(cmd);
        s.m_vecPlacedItems.push_back(i);
      }
    }
  }
  s.SetGameSpeed(s.m_nGameSpeed);
  return s;
}

CharaDef& PlacedCharaAt(StageRecord& st, int col, int row) {
  // Returns the first match in placement order, which for MakeEngineStage stages is row by row,
  // left to right.
  for (auto& c : st.m_vecPlacedCharas)
    if (c.m_sX == col && c.m_sY == row) return c;
  return st.m_vecPlacedCharas.At(-1);
}

EngineRig::EngineRig(const std::vector<std::string>& rows) : EngineRig(MakeEngineStage(rows)) {}

// The record is moved into the member before Attach takes its address, so the scene points at the
// rig's own copy.
EngineRig::EngineRig(StageRecord st) : stage(std::move(st)) {
  sys.SetDefaults();
  scene = std::make_unique<StageScene>();
  scene->Attach(&stage, &sys);
  scene->SetHooks(&hooks);
  scene->SetAudio(&audio);
}

bool EngineRig::Start(std::uint32_t startTime) {
  if (!scene->SetupStage(0, 1, startTime)) return false;
  // The set-up leaves the state to its caller: the rig plays at once.
  scene->m_nState = 2;
  return true;
}

int EngineRig::Run(int frames, PlayInput input) {
  // Starting from kFrameDrawn means Run(0) returns that value without stepping.
  int r = kFrameDrawn;
  for (int i = 0; i < frames; ++i) r = scene->StatePlay(input);
  return r;
}

PlacedChara* EngineRig::CharaById(int id) {
  // Removed characters are skipped, so an id whose character was taken out gives nullptr.
  for (auto& c : scene->m_Charas)
    if (c.m_nId == id && !c.m_bRemoved) return &c;
  return nullptr;
}

}  // namespace testkit
