// What the progress record, the replays and the ranking lists read of the
// loaded project (system data and world map). The project layer fills this
// once a project is loaded (SetFrontProjectSettings); until then every list
// is off, the world map is empty and there are no challenge stages.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>

inline constexpr int kPlayKindCount = 3;      // 0 story, 1 challenge, 2 free play
inline constexpr int kRankingKindCount = 4;   // the ranking settings add 3, replay playback
inline constexpr int kCarryOverItems = 25;
inline constexpr int kRankingListCount = 5;   // 0 score, 1 time left, 2 play time, 3 HP, 4 SP

struct FrontProjectSettings {
  // World map (WorldMapData): size in cells and the start cell.
  std::int32_t mapWidth = 0;
  std::int32_t mapHeight = 0;
  std::int32_t mapStartX = 0;
  std::int32_t mapStartY = 0;

  // Number of challenge stages of the project.
  std::int32_t challengeCount = 0;

  // Per play kind.
  std::array<std::int32_t, kPlayKindCount> unlimitedLives{};
  std::array<std::int32_t, kPlayKindCount> initialLives{};
  // Restore common values on retry: per play kind, and [3] for a start-stage play.
  std::array<std::int32_t, kPlayKindCount + 1> restoreCommonOnRetry{};
  // Ranking lists enabled per play kind, replay playback included (one byte per list).
  std::array<std::array<std::uint8_t, kRankingListCount>, kRankingKindCount> rankingEnabled{};

  // Carry-over switches (which items are carried) and the second list
  // (which items lose their flag in ClearCarryOverFlags).
  std::array<std::uint8_t, kCarryOverItems> carryOverEnabled{};
  std::array<std::uint8_t, kCarryOverItems> carryOverClear{};

  // Replays.
  std::int32_t replayRecording = 0;   // the project records replays
  std::int32_t replayNameStyle = 0;   // 1: name replays by the stage title
  std::int32_t replaySaveKeys = 0;    // F1/F2 may save replays
  std::int32_t replayFileDialog = 0;  // F1/F2 ask for the name in the file dialog

  // Whether the world map still offers a stage (FindStageEntryByFileName: 1 when found).
  std::function<int(const std::string& stageFile, int varOn, int varVariable, int varValue)> findStageEntry;
};

const FrontProjectSettings& GetFrontProjectSettings();
void SetFrontProjectSettings(const FrontProjectSettings& settings);
