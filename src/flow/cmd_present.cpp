// Chara commands 13..15, 21, 25..28, 33..36 and 39: summons, set target,
// item get, graphic, anime set, run anime, screen colour, background,
// sound, music and loop.
#include <algorithm>

#include "core/report.h"
#include "flow/cmd_common.h"
#include "flow/cmd_env.h"
#include "project/project_database.h"
#include "stage/item_object.h"
#include "flow/cmd_progress.h"
#include "stagedata/common_palette.h"
#include "stagedata/stage_context.h"

namespace {

// --- Summons ------------------------------------------------------------------

template <int Kind>
int CmdSummon(CommandContext& ctx) {
  // Everything but the counter advance happens only on the instance's first step, while its
  // counter is 0; every later step just moves the counter on, so one command summons once.
  const cEdShot* s = ctx.cmd.m_Shot.Get();
  StageScene* scene = ctx.engine.Scene();
  if (!ctx.inst || !s || !scene) return 0;
  std::int32_t& counter = cmd::Counter(*ctx.inst);
  if (counter == 0) {
    cmd::PlayCommandSe(*scene, ctx.cmd, ctx.chara, true);
    // Param 0 asks for a count, which item summons never store. The result is the change across
    // the summon, in met block conditions for blocks and living characters otherwise: 3 living
    // before and 5 after stores 2.
    const bool count = Kind != kFlowCmdSummonItem && ctx.Param(0) != 0;
    auto measure = [&] { return Kind == kFlowCmdSummonBlock ? scene->CountMetBlockConditions() : cmd::CountLivingCharas(*scene); };
    const int before = count ? measure() : 0;
    scene->Summon(ctx.chara, Kind, *s);
    if (count) ctx.StoreResult(measure() - before);
  }
  cmd::AdvanceWrapped(*scene, counter);
  return 0;
}

// --- Set target ---------------------------------------------------------------

int CmdSetTarget(CommandContext& ctx) {
  Chara& c = ctx.chara;
  StageView& v = *c.m_pView;
  const int slot = ctx.Param(0);
  // A slot outside 0..3, or one past the end of the character's target list, changes nothing and
  // stores no result.
  if (slot < 0 || slot > 3 || static_cast<int>(c.m_vecTarget.size()) <= slot) return 0;
  Chara* before = c.m_vecTarget[static_cast<std::size_t>(slot)];
  // Params 5..14 make up the filter that every search below applies; the running character's id
  // goes in so the filter can exclude it.
  TargetFilter f;
  f.excludeSelf = ctx.Param(5);
  f.excludeSide1 = ctx.Param(6);
  f.excludeSide2 = ctx.Param(7);
  f.excludeFlagged = ctx.Param(8);
  f.groupOn = ctx.Param(9);
  f.group = ctx.Param(10);
  f.valueOn = ctx.Param(11);
  f.valueIndex = ctx.Param(12);
  f.value = ctx.Param(13);
  f.comparison = ctx.Param(14);
  f.ownId = c.m_nId;
  const int layer = ctx.Param(2), allLayers = ctx.Param(3);
  // A layer number outside 0..kKinds-1 yields no list, so a search on a bad layer finds nothing
  // rather than failing.
  auto layerList = [&](int k) { return (k >= 0 && k < kKinds) ? v.CharaKindList(k) : nullptr; };
  Chara* found = nullptr;
  switch (ctx.Param(1)) {
    case 0: found = v.PlayingHero(); break;
    case 1: found = &c; break;
    case 2: {
      const double x = c.ScreenCentreX(), y = c.ScreenCentreY();
      if (!allLayers) {
        if (auto* l = layerList(layer)) found = FindNearestChara(x, y, *l, ctx.Param(4), f);
      } else {
        // Over all layers, the nearest match of each layer is gathered first, and then the nearest
        // among those winners is chosen, passing 1 where the single-layer search passes Param 4.
        std::vector<Chara*> best;
        for (int k = 0; k < kKinds; ++k)
          if (auto* l = layerList(k))
            if (Chara* n = FindNearestChara(x, y, *l, ctx.Param(4), f)) best.push_back(n);
        found = best.empty() ? nullptr : FindNearestChara(x, y, best, 1, f);
      }
      break;
    }
    case 3:
      // Searches one layer, or every layer in order, and stops at the first layer that yields a
      // match.
      for (int k = allLayers ? 0 : layer; k < (allLayers ? kKinds : layer + 1) && !found; ++k)
        if (auto* l = layerList(k)) found = FindTargetChara(*l, f);
      break;
    case 4: found = c.m_pParent; break;
    case 5:
      // Walking backwards makes the most recently added child link (tag 4) win.
      for (auto it = c.m_vecLinkedBy.rbegin(); it != c.m_vecLinkedBy.rend() && !found; ++it)
        if (it->role == 4) found = it->chara;
      break;
    case 6: {
      // The first matching character among its children (link tag 4).
      std::vector<KeyedChara> pairs;
      for (const LinkEntry& l : c.m_vecLinkedBy) pairs.push_back({l.chara, l.role});
      found = FindTargetCharaInMap(pairs, 4, allLayers, layer, f);
      break;
    }
    // Modes 7..10 copy this character's own target slots 1..4.
    case 7: case 8: case 9: case 10: found = cmd::TargetSlot(c, ctx.Param(1) - 6); break;
    default: break;
  }
  // Param 15 is the write mode. 0 always writes, so a failed search clears the slot. 1 writes only
  // a found character. Any other value leaves the slot as it was.
  const int link = ctx.Param(15);
  if (link == 0 || (link == 1 && found)) {
    c.m_vecTarget[static_cast<std::size_t>(slot)] = found;
    // Each target keeps a back entry {this character, slot} in its m_vecLinkedBy. The old target
    // loses that entry only when the slot now points elsewhere, and the new one gains it at most
    // once, so repeating a command adds no duplicate.
    if (before && before != found) {
      auto& l = before->m_vecLinkedBy;
      l.erase(std::remove(l.begin(), l.end(), LinkEntry{&c, slot}), l.end());
    }
    if (found) {
      auto& l = found->m_vecLinkedBy;
      if (std::find(l.begin(), l.end(), LinkEntry{&c, slot}) == l.end()) l.push_back(LinkEntry{&c, slot});
    }
  }
  // The first slot stores 1 when the target slot now holds a character, else 2. The second stores
  // 2 when the slot is unchanged, else 1. An empty slot with nothing found stores 2 and 2.
  if (ctx.Param(16) && ctx.slot) {
    Chara* now = c.m_vecTarget[static_cast<std::size_t>(slot)];
    ctx.slot[0] = now ? 1 : 2;
    ctx.slot[1] = now == before ? 2 : 1;
  }
  return 0;
}

// --- Item get -----------------------------------------------------------------

int CmdItemGet(CommandContext& ctx) {
  StageScene* scene = ctx.engine.Scene();
  if (!scene || scene->m_vecHero.empty()) return 0;
  ItemDef def;
  const int source = ctx.Param(0), n = ctx.Param(1);
  // A source other than 0 (common palette) or 1 (stage palette) leaves a default-built item
  // definition.
  if (source == 0) def = CommonPalette().m_vecItems.At(n);
  else if (source == 1) def = scene->MutableSt().m_vecItemPalette.At(n);
  ItemObject item(scene);
  item.InitFromDef(-1, def, 0);
  item.m_bPresent = 1;
  // The executor context is saved and restored around the nested run, and
  // the nesting depth stops an item that gets itself.
  ExecutorGuard guard(ctx.engine);
  // When the guard refuses the nested run, the result stays 0, and the end flag is still
  // overwritten with it.
  int r = 0;
  if (guard.Ok()) r = scene->TheHero().RunItemCommands(item);
  scene->m_nEndFlag = r;
  return r;
}

// The step form always returns 0, while the registered body returns the item run's result.
int CmdItemGetStep(CommandContext& ctx) {
  CmdItemGet(ctx);
  return 0;
}

// --- Presentation -------------------------------------------------------------

int CmdChangeGraphic(CommandContext& ctx) {
  Chara& c = ctx.chara;
  c.m_Def.m_byGraphicKind = static_cast<std::int8_t>(ctx.Param(0));
  c.m_Def.m_sGraphic = static_cast<std::int16_t>(ctx.Param(1));
  // The current graphic is set as well as the definition, so the new picture takes effect without
  // waiting for a reload from the definition.
  c.m_nGraphic = c.m_Def.m_sGraphic;
  c.m_Def.m_sGraphicRow = static_cast<std::int16_t>(ctx.Param(2));
  return 0;
}

int CmdChangeAnimeSet(CommandContext& ctx) {
  ctx.chara.SetAnimeSet(static_cast<std::int16_t>(ctx.Param(0)), 0);
  return 0;
}

int CmdRunAnime(CommandContext& ctx) {
  const int anime = ctx.Param(0);
  // A nonzero Param 1 stops the runs of that anime number on this character instead of starting a
  // new one.
  if (ctx.Param(1)) {
    ctx.engine.DropAnimeByNumber(ctx.chara, anime);
    return 0;
  }
  AnimRun e;
  e.anime = anime;
  // A command run outside any flow tags the run with owner serial -1.
  e.ownerSerial = ctx.flow ? ctx.flow->m_nSerial : -1;
  const FrameSequence& seq = g_AnimeFrameTable.At(anime);
  std::vector<AnimEntry> entries;
  for (const FrameStep& s : seq) entries.push_back({s.frame, s.duration, s.lock});
  e.seq.LoadSequences({entries});
  e.seq.SetSequence(0, 1);
  ctx.engine.AddAnimRun(ctx.chara, std::move(e));
  return 0;
}

int CmdChangeScreenColor(CommandContext& ctx) {
  StageScene* scene = ctx.engine.Scene();
  if (!scene) return 0;
  // The 8-bit DirectDraw screen colours through its palette.
  const int palette8 = lpDDCon != nullptr && nDDBpp == 8;
  scene->m_ScreenColor.Set(ctx.Param(0), ctx.Param(1), ctx.Param(2), ctx.Param(3), ctx.Param(4), ctx.Param(5),
                           ctx.Param(6), ctx.Param(7), lpDTCon != nullptr, palette8);
  return 0;
}

int CmdChangeBackground(CommandContext& ctx) {
  auto& layers = ctx.chara.m_pView->MutableSt().m_vecLayers;
  const int n = ctx.Param(0);
  // Layer numbers are 1-based; 0 or anything past the last layer is ignored. Mode 0 shows, 1
  // hides, 2 toggles, and other modes do nothing.
  if (n < 1 || n > static_cast<int>(layers.size())) return 0;
  BackgroundLayer& l = layers[static_cast<std::size_t>(n - 1)];
  switch (ctx.Param(1)) {
    case 0: l.m_nVisible = 1; break;
    case 1: l.m_nVisible = 0; break;
    case 2: l.m_nVisible = l.m_nVisible ? 0 : 1; break;
    default: break;
  }
  return 0;
}

int CmdPlaySe(CommandContext& ctx) {
  // A command marked screen-only is silent for a character that is off the screen.
  if (ctx.cmd.m_byScreenOnly && !ctx.chara.m_bOnScreen) return 0;
  ctx.chara.m_pView->Audio().PlayUserSe(static_cast<std::int16_t>(ctx.Param(0)));
  return 0;
}

int CmdPlayBgm(CommandContext& ctx) {
  CommandEnv* env = CommandEnv::Of(*ctx.chara.m_pView);
  // The loop setting goes into the progress record before the music request, and each step needs a
  // command environment for this view.
  if (env) SetStageMusicLoop(env->m_pProgress, ctx.Param(1));
  if (env && env->m_RequestBgm) env->m_RequestBgm(ctx.Param(0), ctx.Param(1));
  return 0;
}

// The loop command does nothing when it is stepped.
int CmdLoop(CommandContext&) { return 0; }

}  // namespace

// Set target and item get also register a command body; for item get that body returns the run's
// result rather than 0.
void RegisterObjectCommands() {
  RegisterCharaCommand(kFlowCmdSummonBlock, &CmdSummon<kFlowCmdSummonBlock>);
  RegisterCharaCommand(kFlowCmdSummonChara, &CmdSummon<kFlowCmdSummonChara>);
  RegisterCharaCommand(kFlowCmdSummonItem, &CmdSummon<kFlowCmdSummonItem>);
  RegisterCharaCommand(kFlowCmdSetTarget, &CmdSetTarget);
  RegisterCommandBody(kFlowCmdSetTarget, &CmdSetTarget);
  RegisterCharaCommand(kFlowCmdItemGet, &CmdItemGetStep);
  RegisterCommandBody(kFlowCmdItemGet, &CmdItemGet);
}

void RegisterPresentationCommands() {
  RegisterCharaCommand(kFlowCmdChangeGraphic, &CmdChangeGraphic);
  RegisterCharaCommand(kFlowCmdChangeAnimeSet, &CmdChangeAnimeSet);
  RegisterCharaCommand(kFlowCmdRunAnime, &CmdRunAnime);
  RegisterCharaCommand(kFlowCmdChangeScreenColor, &CmdChangeScreenColor);
  RegisterCharaCommand(kFlowCmdChangeBackground, &CmdChangeBackground);
  RegisterCharaCommand(kFlowCmdPlaySe, &CmdPlaySe);
  RegisterCharaCommand(kFlowCmdPlayBgm, &CmdPlayBgm);
  RegisterCharaCommand(kFlowCmdLoop, &CmdLoop);
}
