// A project of effect characters for whole-program drawing checks: the
// drawing checks' sheets and pictures (drawing_project.h), a database with
// lens and blur character effects and a stage with the hero and characters
// that run those effects, looped, from the first frame. Header-only.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/fs.h"
#include "project/effect_records.h"
#include "project/project_database.h"
#include "project/system_data.h"
#include "stagedata/database_sizes.h"
#include "stagedata/flow.h"
#include "stagedata/stage_record.h"
#include "tests/support/drawing_project.h"
#include "tests/support/stage_builder.h"

namespace drawtest {

// Character effects of the project (entry 0 is "none"): kind, value (start
// and end alike, so it stays), parameters 3 and 4.
struct EffectRow {
  int kind, value, p3, p4;
};
inline const EffectRow kEffects[] = {
    {12, 4, 0, 0},   // 1: lens, strongly magnifying
    {12, 10, 2, 3},  // 2: lens off the centre
    {16, 0, 0, 0},   // 3: blur of strength 0 (draws nothing)
    {16, 2, 0, 0},   // 4: blur
};

// Where the effect characters stand (block columns on the floor row) and
// what they show: scale, graphic row, effect.
struct EffectChara {
  int x, scale, graphic, effect;
};
inline const EffectChara kEffectCharas[] = {
    {5, 1, 2, 1},   // lens on a cell of the first sheet
    {7, 2, 3, 2},   // lens at scale 2: its frame comes from the work picture
    {10, 2, 17, 3}, // blur 0 at scale 2: not drawn
    {13, 2, 4, 4},  // blur at scale 2
    {16, 2, 5, 1},  // lens at scale 2 after all the others
};

// A character's screen rectangle: 32 pixels a block; a character at scale 2
// stands on the floor two blocks high, centred on its column.
struct Box {
  int x, y, w, h;
};
inline Box ScreenBox(const EffectChara& c) {
  const int side = 32 * c.scale;
  return {c.x * 32 - (side - 32) / 2, 14 * 32 - side, side, side};
}

struct EffectsOptions {
  int fps = 60;
  // The project's own transparent colour (green) and a 24-bit second
  // character sheet drawn in green (transparent) and red and blue stripes.
  bool trueColour = false;
  // The characters run their effects.
  bool effects = true;
};

// The drawing checks' sheets and pictures, a database with the character
// effects above and a stage with the hero and the effect characters, each
// starting its effect, looped, on the first frame.
inline void WriteEffectsProject(const fs::path& root, const std::string& ini, const EffectsOptions& o = {}) {
  drawtest::WriteDrawingProject(root, ini);
  if (o.trueColour) {
    drawtest::Write(root / "bmp" / "Character2.bmp", drawtest::Bmp24(128, 480, [](int x, int y) -> std::uint32_t {
                      const int cx = x % 32, cy = y % 32;
                      return (cx >= 6 && cx < 26 && cy >= 4) ? ((cy / 4) % 2 ? 0xFF0000 : 0x0000FF) : 0x00FF00;
                    }));
  }
  const auto previousRoot = platform::WorkRoot();
  platform::SetWorkRoot(root);
  auto db = std::make_unique<ProjectDatabase>();
  db->m_vecBmpCharaExc.resize(2);
  db->m_vecBmpCharaExc.At(1).m_strFile = "bmp\\Own.bmp";
  db->m_vecCharaEffect.resize(std::size(kEffects) + 1);
  for (std::size_t i = 0; i < std::size(kEffects); ++i) {
    CharaEffect& e = db->m_vecCharaEffect.At(int(i) + 1);
    e.m_nKind = kEffects[i].kind;
    e.m_nParam = {10, kEffects[i].value, kEffects[i].value, kEffects[i].p3, kEffects[i].p4};
  }
  if (!SaveProjectDatabase(*db)) ADD_FAILURE() << "the database could not be written";
  if (o.trueColour) {
    auto sys = std::make_unique<SystemData>();
    if (!sys->Load(kSystemDataPath)) ADD_FAILURE() << "the system data could not be read";
    sys->m_bTransColour = 1;
    sys->m_byTransR = 0;
    sys->m_byTransG = 255;
    sys->m_byTransB = 0;
    if (!sys->Save(kSystemDataPath)) ADD_FAILURE() << "the system data could not be written";
  }

  StageRecord stage;
  stage.m_nWidth = 20;
  stage.m_nHeight = 15;
  stage.m_nScrollLimitRight = 19;
  stage.m_nScrollLimitBottom = 14;
  stage.m_nGameSpeed = 10;
  stage.m_nFps = o.fps;
  stage.m_nShowStatus = 0;
  stage.m_nDrawByPriority = 0;
  BackgroundLayer back;
  back.m_nFillColor = 1;
  back.m_nColor = 73;
  stage.m_vecLayers.push_back(back);
  for (int x = 0; x < 20; ++x) {
    BlockDef b;
    b.m_sX = static_cast<std::int16_t>(x);
    b.m_sY = 14;
    b.m_sGraphic = 1;
    b.m_byHit = 1;
    stage.m_vecPlacedBlocks.push_back(b);
  }
  // A few blocks to walk against and jump onto, from the block sheet.
  for (int x : {3, 18}) {
    BlockDef b;
    b.m_sX = static_cast<std::int16_t>(x);
    b.m_sY = 13;
    b.m_sGraphic = static_cast<std::int16_t>(x % 7 + 2);
    b.m_byHit = 1;
    stage.m_vecPlacedBlocks.push_back(b);
  }
  CharaDef hero;
  hero.m_sX = 1;
  hero.m_sY = 13;
  hero.m_sGraphic = 1;
  hero.m_byController = 0;
  hero.m_byKind = 1;
  hero.m_byDir = 1;
  hero.m_nMaxHp = 100;
  hero.m_nHeldItem = -1;
  stage.m_vecPlacedCharas.push_back(hero);
  for (const EffectChara& c : kEffectCharas) {
    CharaDef d;
    d.m_sX = static_cast<std::int16_t>(c.x);
    d.m_sY = 13;
    d.m_sGraphic = static_cast<std::int16_t>(c.graphic);
    d.m_byScale = static_cast<std::int8_t>(c.scale);
    d.m_nHeldItem = -1;
    d.m_byKind = 2;
    d.m_nMaxHp = 1000;
    // Runs once: the effect (looped), then the flow ends itself.
    FlowDef f;
    f.m_byTrigger = 0;
    FlowCommand run;
    run.m_byKind = 30;
    run.m_vecParams.assign({c.effect, 0, 1});
    f.m_vecCommands.push_back(run);
    FlowCommand end;
    end.m_byKind = 16;
    end.m_vecParams.assign({5, 0, 0, 0, 0});
    f.m_vecCommands.push_back(end);
    if (o.effects) d.m_vecFlows.push_back(f);
    stage.m_vecPlacedCharas.push_back(d);
  }
  // The writer checks the effect numbers against the database's list.
  const DatabaseSizes* previousSizes = &GetDatabaseSizes();
  testkit::StubDatabaseSizes sizes;
  sizes.charaEffect = int(std::size(kEffects)) + 1;
  SetDatabaseSizes(&sizes);
  if (!stage.Save("data\\levx\\effects.levx_001")) ADD_FAILURE() << "the stage could not be written";
  SetDatabaseSizes(previousSizes);
  platform::SetWorkRoot(previousRoot);
}

inline constexpr const char* kEffectsStage = "data/levx/effects.levx";

}  // namespace drawtest
