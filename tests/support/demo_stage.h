// A stage of the bundled demo made over for a test, and the demo's records
// in the globals while it is made and written.
#pragma once
#include <cstdint>
#include <functional>

#include "project/project_database.h"
#include "stagedata/common_palette.h"
#include "stagedata/database_sizes.h"
#include "stagedata/stage_context.h"
#include "stagedata/stage_record.h"
#include "tools/make_demo_project/demo_palette.h"
#include "tools/make_demo_project/demo_project.h"

namespace demostage {

// The demo's records in the globals while a stage is made and written;
// `extend` adds a test's own records before the sizes are taken.
struct DemoRecords {
  explicit DemoRecords(const std::function<void(ProjectDatabase&)>& extend = {}) {
    g_ProjectDatabase = demo::MakeDatabase();
    if (extend) extend(g_ProjectDatabase);
    SetDatabaseSizes(&g_ProjectDatabase);
    CommonPalette() = demo::MakeCommonPalette();
    WorkingStage().SetDefaults();
  }
  ~DemoRecords() {
    g_ProjectDatabase = ProjectDatabase();
    CommonPalette() = CommonPaletteData();
    WorkingStage().SetDefaults();
    SetDatabaseSizes(nullptr);
  }
  DemoRecords(const DemoRecords&) = delete;
  DemoRecords& operator=(const DemoRecords&) = delete;
};

// The demo's first stage with its own characters and items taken away and
// no start captions: ground from column 0 to 17 (row 12 its top), the hero
// of the demo's palette on column 3 facing right. Placed objects here carry
// their whole definition (no template), so their flows are the test's.
struct TestStage {
  StageRecord st;
  TestStage() {
    st = demo::MakeStage(0);
    st.m_vecPlacedCharas.clear();
    st.m_vecPlacedItems.clear();
    st.m_nStartCaption1 = 0;
    st.m_nStartCaption2 = 0;
    Chara(demo::kPalHero, 3, 11);
  }
  // A placed character of the palette's entry; `still` takes its flows away.
  CharaDef& Chara(int entry, int x, int y, bool still = false) {
    CharaDef c = CommonPalette().m_vecCharas.At(entry);
    c.m_sX = static_cast<std::int16_t>(x);
    c.m_sY = static_cast<std::int16_t>(y);
    c.m_nHeldItem = -1;
    c.m_byTemplateKind = 0;
    if (still) c.m_vecFlows.clear();
    st.m_vecPlacedCharas.push_back(c);
    return st.m_vecPlacedCharas.At(st.m_vecPlacedCharas.Count() - 1);
  }
  CharaDef& Hero() { return st.m_vecPlacedCharas.At(0); }
  ItemDef& Item(int entry, int x, int y) {
    ItemDef i = CommonPalette().m_vecItems.At(entry);
    i.m_sX = static_cast<std::int16_t>(x);
    i.m_sY = static_cast<std::int16_t>(y);
    i.m_byTemplateKind = 0;
    st.m_vecPlacedItems.push_back(i);
    return st.m_vecPlacedItems.At(st.m_vecPlacedItems.Count() - 1);
  }
};

}  // namespace demostage
