// Chara commands 16..19: flow operation, stage clear, game wait and message.
#include <algorithm>
#include <memory>

#include "core/report.h"
#include "flow/cmd_common.h"
#include "flow/cmd_env.h"
#include "flow/message_window.h"
#include "flow/cmd_progress.h"
#include "flow/conditions.h"
#include "project/system_data.h"

namespace {

// --- Flow operation ---------------------------------------------------------

enum FlowOp { kOpStart = 0, kOpEnd = 1, kOpPause = 2, kOpResume = 3, kOpDelete = 4, kOpStopForGood = 5 };

// Acts on flow `index` of the owner's list and ignores an index outside it. The serial is read
// before any stop or restart, so the anime calls use the serial the flow had when the command
// began. Every operation except resume and a delete on another owner's flows ends by setting the
// break flag on the flow at that index.
void ApplyFlowOp(StageFlowEngine& e, Chara& owner, int index, int op, bool ownFlows) {
  auto& flows = e.State(owner).m_vecFlow;
  if (index < 0 || index >= static_cast<int>(flows.size())) return;
  Flow& f = flows[static_cast<std::size_t>(index)];
  const int serial = f.m_nSerial;
  switch (op) {
    case kOpStart:
      e.StopFlow(owner, f);
      e.DropAnimeByOwner(owner, serial);
      // The flow is read again by index rather than through f, in the same way as the break-flag
      // lookup below, which allows for the list changing.
      e.StartFlow(owner, flows[static_cast<std::size_t>(index)]);
      break;
    case kOpEnd:
      e.StopFlow(owner, f);
      e.DropAnimeByOwner(owner, serial);
      break;
    case kOpPause:
      e.PauseFlow(owner, f);
      e.PauseAnimeByOwner(owner, serial);
      break;
    case kOpResume:
      e.ResumeFlow(owner, f);
      e.ResumeAnimeByOwner(owner, serial);
      return;  // no break flag
    case kOpDelete:
      if (!ownFlows) return;  // handled by the caller
      // Delete only raises flags on the owner and the flow. The flow stays in the list while this
      // command runs.
      owner.m_bFlowsToDelete = 1;
      f.m_bDeleteRequested = 1;
      break;
    case kOpStopForGood:
      e.EndFlow(owner, f);
      e.DropAnimeByOwner(owner, serial);
      break;
    default:
      return;
  }
  // The flow may have moved while it ran (a kind-25 start): look it up again.
  if (index < static_cast<int>(e.State(owner).m_vecFlow.size()))
    e.State(owner).m_vecFlow[static_cast<std::size_t>(index)].m_bBreak = 1;
}

// Parameters: 0 operation, 1 scope, 2 flow group, 3 owner selector, 4 store result. The result is
// 2 when the conditions fail or the owner slot is empty, and 1 otherwise, even if no flow matched.
// It is stored only when parameter 4 is set. The command itself always returns 0.
int CmdFlowOperation(CommandContext& ctx) {
  Chara& c = ctx.chara;
  StageFlowEngine& e = ctx.engine;
  const int op = ctx.Param(0), scope = ctx.Param(1), group = ctx.Param(2), ownerSel = ctx.Param(3);
  const bool store = ctx.Param(4) != 0;
  auto result = [&](int r) {
    if (store) ctx.StoreResult(r);
  };
  // The condition list is tested only when its use flag is set. A list that is present but
  // switched off lets the operation run.
  if (cCondList* cl = ctx.cmd.m_CondList.Get(); cl && cl->m_byUseConditions) {
    // Tested with the running flow's variables (conditions on fA and fB).
    if (!TestConditionList(ctx.Stage(), cl->m_vecConditions, cl->m_byMode, &ctx.Actor(), ctx.slot)) {
      result(2);
      return 0;
    }
  }
  // An owner naming an empty target slot ends the command whatever the
  // scope (only scope 2 acts on the owner's flows).
  Chara* owner = scope == 2 ? cmd::Owner(c, ownerSel) : &c;
  // The second test applies to every scope. Example: with scope 0 and selector 3, an empty slot 3
  // gives result 2 and touches no flow.
  if (!owner || (ownerSel >= 1 && ownerSel <= 4 && !cmd::Owner(c, ownerSel))) {
    result(2);
    return 0;
  }
  // The running flow is found by address in the running character's list. It stays -1 when no flow
  // runs the command or the flow is not in that list, and scope 0 then does nothing.
  auto& flows = e.State(c).m_vecFlow;
  int current = -1;
  if (ctx.flow)
    for (std::size_t i = 0; i < flows.size(); ++i)
      if (&flows[i] == ctx.flow) current = static_cast<int>(i);
  if (scope == 0) {
    if (current >= 0) ApplyFlowOp(e, c, current, op, true);
  } else if (scope == 1) {
    // The size is read again on each pass because an operation may change the list.
    for (int i = 0; i < static_cast<int>(e.State(c).m_vecFlow.size()); ++i)
      if (i != current) ApplyFlowOp(e, c, i, op, true);
  } else if (scope == 2) {
    const bool own = owner == &c;  // by identity: never erase the flows being run
    if (op == kOpDelete && !own) {
      // Deleting another character's flows removes the whole group at once. Group 0 removes
      // nothing.
      if (group != 0) e.RemoveFlowGroup(*owner, group);
    } else {
      for (int i = 0; i < static_cast<int>(e.State(*owner).m_vecFlow.size()); ++i) {
        const Flow& f = e.State(*owner).m_vecFlow[static_cast<std::size_t>(i)];
        // Flows without a definition or with group 0 never match. `own` is passed on, so a delete
        // on the running character's own flows only sets flags.
        if (f.m_pDef && f.m_pDef->m_byGroup != 0 && f.m_pDef->m_byGroup == group) ApplyFlowOp(e, *owner, i, op, own);
      }
    }
  }
  result(1);
  return 0;
}

// --- Stage clear ------------------------------------------------------------

int CmdStageClear(CommandContext& ctx) {
  CommandEnv* env = CommandEnv::Of(*ctx.chara.m_pView);
  StageClearOutcome o;
  o.valid = 1;
  const int current = env ? env->m_nCurrentStage : 0;
  const int mode = ctx.Param(0);
  // Mode 0 takes the next number: current stage 4 gives 5, and without an env 0 gives 1. Mode 1
  // takes parameter 1, mode 2 a file name, and any other mode gives 0.
  switch (mode) {
    case 0: o.nextStage = current + 1; break;
    case 1: o.nextStage = ctx.Param(1); break;
    case 2: {
      std::string& text = ctx.cmd.m_strCode;
      o.nextStage = current;
      // Empty text reports an error and keeps the current stage number. nextFile stays empty, so
      // the outcome names a number.
      if (text.empty()) {
        ErrorBox("ステージファイル %s が不正です。\nステージファイルとして認識できません。", text.c_str());
        break;
      }
      // The command's own text loses its extension. What is left is a path
      // relative to the game folder ('\\' or '/'), looked up at the stage end
      // through the same resolver as every other path of the game: a path
      // that leads out of the folder is refused there, reported, and found
      // nowhere, so the chain ends.
      const std::size_t dot = text.rfind('.');
      // The command's own text is changed in place. "stages/s2.dat" becomes "stages/s2" and then
      // "stages/s2."; a later run finds no dot and gives the same name.
      if (dot != std::string::npos) text.erase(dot);
      o.nextFile = text + ".";
      break;
    }
    default: o.nextStage = 0; break;
  }
  // Only play types 0 and 1 use the save setting and the map position. A set system setting
  // overrides parameter 9. Positions are clamped into the map: with width 20, x 25 becomes 19 and
  // x -3 becomes 0.
  if (env && (env->m_nPlayType == 0 || env->m_nPlayType == 1)) {
    o.saveAfterClear = env->m_bSaveAfterClearSetting ? 1 : ctx.Param(9);
    if (ctx.Param(2)) {
      o.setMapPosition = 1;
      o.mapX = std::clamp(ctx.Param(3), 0, std::max(0, env->m_nMapWidth - 1));
      o.mapY = std::clamp(ctx.Param(4), 0, std::max(0, env->m_nMapHeight - 1));
    }
  }
  if (ctx.Param(5)) {
    o.setStart = 1;
    o.startX = ctx.Param(6);
    o.startY = ctx.Param(7);
    o.startFacing = ctx.Param(8);
    // Facing 2 copies the playing hero's current direction, or 0 when there is no hero.
    if (o.startFacing == 2) {
      Hero* h = ctx.chara.m_pView->PlayingHero();
      o.startFacing = h ? h->m_nDir : 0;
    }
  }
  o.furtherFlag = ctx.Param(10) != 0;
  if (env) {
    // The outcome is kept on the env for the stage end and also handed to the progress writer.
    env->m_LastClear = o;
    WriteStageClearToProgress(env->m_pProgress, o);
    // The stage end saves the slot when the next story stage follows.
    if (env->m_nPlayType == 0 || env->m_nPlayType == 1)
      if (StageScene* scene = ctx.engine.Scene()) scene->m_bSaveAfterClear = o.saveAfterClear;
  }
  // Every path reaches this line, so the stage ends even without an env.
  ctx.chara.m_pView->m_nEndFlag = 1;
  return 1;
}

int CmdStageClearStep(CommandContext& ctx) {
  // The chara-command form stores the body's 1 as the end flag and returns 0, while the body
  // registered below returns 1 directly.
  ctx.chara.m_pView->m_nEndFlag = CmdStageClear(ctx);
  return 0;
}

// --- Game wait and message ----------------------------------------------------

MessageVars VarsFor(CommandContext& ctx, StageScene& scene) {
  MessageVars v;
  // Variable codes in message text read common values, stage variables, the running character's
  // variables and the running flow's slot.
  v.common = &ctx.engine.CommonValues();
  v.stage = &scene.m_vecStageVar;
  v.chara = &ctx.chara.m_vecVar;
  v.flow = ctx.slot;
  return v;
}

void RemoveMessage(StageScene& scene, const StageMessage* m) {
  // Removal is by identity, so another message with equal content stays. A message already gone
  // leaves the list unchanged.
  scene.m_Messages.remove_if([m](const std::unique_ptr<StageMessage>& p) { return p.get() == m; });
}

int CmdGameWait(CommandContext& ctx) {
  StageScene* scene = ctx.engine.Scene();
  CommandEnv* env = scene ? CommandEnv::Of(*scene) : nullptr;
  // Like every other wait, nothing happens once the stage is closing.
  if (!scene || !env || scene->m_bQuit) return 0;
  // Parameter 0 is in tenths, at six frames each: 15 gives 90 frames.
  const int n = ctx.Param(0) * 6;
  auto msg = std::make_unique<MessageObject>(MakeMessageEnv(*scene, *env, VarsFor(ctx, *scene)));
  msg->Init(GameWaitMessage(n), nullptr);
  // The raw pointer is kept so that exactly this message is taken off after the wait.
  const StageMessage* raw = msg.get();
  scene->m_Messages.push_back(std::move(msg));
  InitDisplayRequest(scene->m_Display, 0, 0, n, 1, nullptr);
  env->RunBlockingWait();
  RemoveMessage(*scene, raw);
  return 0;
}

int CmdMessage(CommandContext& ctx) {
  StageScene* scene = ctx.engine.Scene();
  CommandEnv* env = scene ? CommandEnv::Of(*scene) : nullptr;
  if (!scene || !env || scene->m_bQuit) return 0;
  const MessageEnv menv = MakeMessageEnv(*scene, *env, VarsFor(ctx, *scene));
  MessageParams p;
  p.kind = 1;
  p.text = ctx.cmd.m_strCode;
  p.positionMode = ctx.Param(0);
  p.x = ctx.Param(1);
  p.y = ctx.Param(2);
  p.offsetX = ctx.Param(3);
  p.offsetY = ctx.Param(4);
  p.keepOnScreen = ctx.Param(5);
  p.displayMode = ctx.Param(6);
  const int wait = ctx.Param(8);
  p.varCodes = ctx.Param(9);
  p.fixed = ctx.Param(10);
  p.refresh = ctx.Param(11);
  p.identified = ctx.Param(12);
  p.messageId = ctx.Param(13);
  p.windowFrame = ctx.Param(14);
  const int del = ctx.Param(15);
  p.refreshInterval = ctx.Param(16);
  p.positionUnit = ctx.Param(18);
  p.choices = ctx.Param(19);
  p.followUp = ctx.messageFlag;
  // A set parameter 17 gives a single frame. Otherwise parameter 7 is in tenths: 5 gives 30
  // frames.
  p.remainingFrames = ctx.Param(17) ? 1 : ctx.Param(7) * 6;
  p.countDuringWaits = wait;
  // Position modes 1..3 follow the running character and 4..6 the playing hero (0 when none).
  // Other modes leave ownerId at its default.
  if (p.positionMode >= 1 && p.positionMode <= 3) p.ownerId = ctx.chara.m_nId;
  else if (p.positionMode >= 4 && p.positionMode <= 6)
    p.ownerId = scene->PlayingHero() ? scene->PlayingHero()->m_nId : 0;

  auto& list = scene->m_Messages;
  auto insertAt = list.end();
  MessageObject* reuse = nullptr;
  // Only the first message with the same id counts. With parameter 15 set it is erased. Otherwise
  // the new text is laid out and measured: the same size reuses the window in place, and any other
  // size erases it and puts the new one in its position.
  if (p.identified) {
    for (auto it = list.begin(); it != list.end(); ++it) {
      auto* m = dynamic_cast<MessageObject*>(it->get());
      if (!m || !m->m_P.identified || m->m_P.messageId != p.messageId) continue;
      if (del) {
        list.erase(it);
        return 0;
      }
      const bool codes = p.varCodes && p.choices;
      const std::string laid = LayoutMessageText(p.text, codes, codes, nullptr, 0, menv.vars);
      int w = 0, h = 0;
      MessageObject::Measure(menv, laid, w, h);
      if (w == m->m_nWidth && h == m->m_nHeight) {
        reuse = m;
      } else {
        insertAt = list.erase(it);
      }
      break;
    }
    // With parameter 15 set and no matching message there is nothing to delete, so no window is
    // made.
    if (!reuse && insertAt == list.end() && del) return 0;
  }
  std::vector<ChoiceEntry> entries;
  MessageObject* msg = reuse;
  if (!msg) {
    auto made = std::make_unique<MessageObject>(menv);
    msg = made.get();
    // insertAt is the end of the list unless a resized message left its position.
    list.insert(insertAt, std::move(made));
  }
  // A message replaced in its place reads this command's character and flow.
  if (reuse) msg->Reinit(menv, p, p.choices ? &entries : nullptr);
  else msg->Init(p, p.choices ? &entries : nullptr);
  if (!wait) return 0;
  // Display mode 0 also plays system sound 12 unless this is a follow-up, and mode 2 waits for
  // remainingFrames. Other modes set no request here but still run the wait.
  if (p.displayMode == 0) {
    InitDisplayRequest(scene->m_Display, 1, 1, 0, p.followUp, &entries);
    if (!p.followUp) scene->Audio().PlaySystemSe(12);
  } else if (p.displayMode == 2) {
    InitDisplayRequest(scene->m_Display, 1, 0, p.remainingFrames, p.followUp, &entries);
  }
  // The choice is reset first, so a wait that records nothing selects entry 0.
  scene->m_Display.chosen = 0;
  // Choices preselected by a character or flow variable read this command's.
  ctx.engine.SetChoiceVariables(&ctx.chara, ctx.slot);
  env->RunBlockingWait();
  ctx.engine.SetChoiceVariables(nullptr, nullptr);
  if (!entries.empty()) {
    // A damaged recording could name any index: keep it inside the entries.
    const int chosen = std::clamp(scene->m_Display.chosen, 0, static_cast<int>(entries.size()) - 1);
    if (ctx.Param(20)) ctx.StoreResult(entries[static_cast<std::size_t>(chosen)].v[kChoiceValue]);
  }
  // The window goes after every waited message, whether it was reused or new.
  RemoveMessage(*scene, msg);
  return 0;
}

int CmdMessageStep(CommandContext& ctx) { return CmdMessage(ctx); }

}  // namespace

void RegisterFlowControlCommands() {
  // Stage clear and game wait are registered both as chara commands and as command bodies. For
  // stage clear the two forms differ only in their return value.
  RegisterCharaCommand(kFlowCmdFlowOperation, &CmdFlowOperation);
  RegisterCharaCommand(kFlowCmdStageClear, &CmdStageClearStep);
  RegisterCommandBody(kFlowCmdStageClear, &CmdStageClear);
  RegisterCharaCommand(kFlowCmdGameWait, &CmdGameWait);
  RegisterCommandBody(kFlowCmdGameWait, &CmdGameWait);
}

void RegisterMessageCommands() {
  RegisterCharaCommand(kFlowCmdMessage, &CmdMessageStep);
  RegisterCommandBody(kFlowCmdMessage, &CmdMessage);
}
