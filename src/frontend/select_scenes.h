// The two lists that start one stage outside the story: the numbered
// challenge stages with their cleared sign, best score and ranking panel
// (scene 3), and every stage file of the project for free play, which
// remembers the last choice across runs (scene 4).
#pragma once
#include <string>
#include <vector>

#include "frontend/list_scene.h"

// "data\levx\c07-1.levx" for challenge stage 7.
std::string ChallengeStageName(int n);

class ChallengeSelectScene : public ListScene {
 public:
  static constexpr int PanelX = 352, PanelY = 108;
  explicit ChallengeSelectScene(FrontendContext& ctx);
  void Init() override;

 private:
  void List() override;
  void DrawList() override;
  void Select(int n);
  void UpdateCounts();
};

struct FreeStageEntry {
  std::string path;
  std::string name;
};

class FreeStageSelectScene : public ListScene {
 public:
  explicit FreeStageSelectScene(FrontendContext& ctx);
  void Init() override;

 private:
  void List() override;
  void DrawList() override;
  void UpdateCounts();

  std::vector<FreeStageEntry> m_entries;
};
