// The small icons the stage shows over the hero (an item it took, an extra
// life) and the variables a waiting message's choices are preselected by.
#include <memory>

#include "flow/cmd_env.h"
#include "flow/message_window.h"
#include "flow/stage_flow_hooks.h"
#include "stage/hero.h"
#include "stage/stage_scene.h"

namespace {

// An icon message: kind 2 (a graphic cell) or 3 (the extra-life mark),
// above the hero, where it first showed, for 30 frames, rising.
MessageParams IconMessage(int kind, const Hero& hero) {
  MessageParams p;
  p.kind = kind;
  p.positionMode = 4;
  p.fixed = 1;
  p.displayMode = 2;
  p.remainingFrames = 30;
  p.ownerId = hero.m_nId;
  return p;
}

bool AppendIcon(StageView& view, MessageParams p) {
  auto* scene = dynamic_cast<StageScene*>(&view);
  CommandEnv* env = CommandEnv::Of(view);
  if (!scene || !env) return false;
  auto msg = std::make_unique<MessageObject>(MakeMessageEnv(*scene, *env, MessageVars{}));
  msg->Init(p, nullptr);
  scene->m_Messages.push_back(std::move(msg));
  return true;
}

}  // namespace

void StageFlowEngine::ShowItemGet(Hero& hero, int kind, int number, int third) {
  MessageParams p = IconMessage(2, hero);
  p.graphicKind = kind;
  p.sheet = number;
  p.cell = third;
  AppendIcon(m_view, p);
}

bool StageFlowEngine::ShowExtraLife(Hero& hero) {
  MessageParams p = IconMessage(3, hero);
  // The notice is only ever shown inside its own 30-frame wait: it counts
  // those frames, so it rises over them.
  p.countDuringWaits = 1;
  return AppendIcon(m_view, p);
}

bool StageFlowEngine::ChoiceVariable(int kind, int index, std::int32_t& value) {
  if (kind == 4) {
    Chara* c = m_pChoiceChara;
    if (!c || index < 0 || index >= c->m_vecVar.Count()) return false;
    value = c->m_vecVar[static_cast<std::size_t>(index)];
    return true;
  }
  if (kind == 5) {
    if (!m_pChoiceSlot || index < 1 || index > 2) return false;
    value = m_pChoiceSlot[index - 1];
    return true;
  }
  return false;
}
