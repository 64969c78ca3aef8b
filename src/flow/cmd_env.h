// What the presentation and flow-control commands need of a playing stage
// beyond the executor: the message font and surfaces, the blocking wait,
// the replay's recorded choices, and where a stage clear leaves its
// outcome. One CommandEnv is attached to a stage view for as long as the
// view plays (the flow engine or the scene owns it); commands find it with
// CommandEnv::Of. Without one, those commands do nothing.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "flow/message_window.h"
#include "gfx/surface.h"

class StageView;
class ProgressData;

// Where the stage-clear command leaves the next stage.
struct StageClearOutcome {
  std::int32_t valid = 0;
  std::int32_t nextStage = 0;      // number of the next stage
  std::string nextFile;            // its file name ("name." form), empty for a number
  std::int32_t saveAfterClear = 0;
  std::int32_t setMapPosition = 0, mapX = 0, mapY = 0;
  std::int32_t setStart = 0, startX = 0, startY = 0, startFacing = 0;
  std::int32_t furtherFlag = 0;
};

class CommandEnv {
 public:
  explicit CommandEnv(StageView& view);
  ~CommandEnv();
  CommandEnv(const CommandEnv&) = delete;
  CommandEnv& operator=(const CommandEnv&) = delete;

  // The env attached to a view, or null.
  static CommandEnv* Of(const StageView& view);

  // The blocking wait: runs the stage's wait loop over its display request
  // until the request is satisfied, the stage's quit flag is set or the
  // thread is asked to stop. The stage scene (or a test) supplies it;
  // without one a wait returns at once.
  using BlockingWait = std::function<int(StageView&)>;
  void SetBlockingWait(BlockingWait fn) { m_Wait = std::move(fn); }
  int RunBlockingWait();

  // The message font and the accessory picture (cursor, icons).
  Font* m_pFont = nullptr;
  DDSURFACEDATA* m_pAccessory = nullptr;
  int m_bDD8 = 0;
  // The message surface list (one surface per text window).
  SurfaceList m_MessageSurfaces;


  // The progress record the stage clear writes (may be null), the play
  // type (0, 1 story and challenge kinds that keep progress), the current
  // stage number, the hero's facing source, and the world map size.
  ProgressData* m_pProgress = nullptr;
  int m_nPlayType = 0;
  int m_nCurrentStage = 0;
  int m_nMapWidth = 20, m_nMapHeight = 15;
  int m_bSaveAfterClearSetting = 0;
  StageClearOutcome m_LastClear;

  // Sound requests the stage view cannot make (music).
  std::function<void(int n, int flag)> m_RequestBgm;

  // Counts of blocking waits run (tests, reports).
  int m_nWaits = 0;

 private:
  StageView& m_view;
  BlockingWait m_Wait;
};

// A message environment for the view (font, surfaces, request, variables).
MessageEnv MakeMessageEnv(StageView& view, CommandEnv& env, const MessageVars& vars);
