// The scene protocol shared by the stage, the front end's menus and the
// scene manager that runs them: every scene overrides the four operations.
// A scene's state is -1 until Init has run; handler 0 fades in, the last
// fades out.
#pragma once
#include <functional>
#include <memory>

class SceneBase {
 public:
  virtual ~SceneBase() = default;
  virtual void Step() {}
  virtual void Init() {}
  virtual void FadeIn() {}
  virtual void FadeOut() {}
};

enum SceneId : int {
  SceneTitle = 0,
  SceneWorldMap = 1,
  SceneMapMenu = 2,
  SceneChallengeSelect = 3,
  SceneFreeSelect = 4,
  SceneReplaySelect = 5,
  SceneStage = 6,
  SceneOptions = 7,
  SceneCount = 8,
};

// Makes the object of a scene id; the front end and the stage install
// theirs, the shell's stand-ins serve the rest.
using SceneFactory = std::function<std::unique_ptr<SceneBase>(int id)>;
