/*
 * Connects the project's sound data to the music player and the sound effects. InitSound builds
 * the music player and a table of sound entries, system sounds first and then project sounds, and
 * creates the effects at the option's SE volume. ServeBgmRequest plays a scene's music (slots 0 to
 * 5) or the stage's music (slot 6). ApplySeVolume and ServeMusicPlayerRequest apply later changes.
 * The stage loop flag is atomic; SetStageBgmLoop stores it and slot 6 reads it.
 */
#include "shell/audio_glue.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "core/report.h"
#include "project/project_database.h"
#include "project/system_data.h"
#include "project/user_options.h"
#include "shell/main_window.h"
#include "shell/shell_state.h"
#include "shell/system_ini.h"
#include "shell/trace_log.h"

cBgm g_Bgm;
BgmNameTable g_BgmOggTable, g_BgmMidiTable;
std::vector<SoundEntry> g_SoundEntries;
std::vector<SoundRecord> g_SoundRecords;

void CreateMusicPlayer(bool windowed, int midiDevice) {
  FillDefaultBgmTables(g_BgmOggTable, g_BgmMidiTable);
  // MIDI is used only when windowed and a MIDI device is set.
  g_Bgm.Init(1, g_BgmOggTable.data(), g_BgmMidiTable.data(), kBgmSlotCount, windowed && midiDevice != 0);
}

void ApplySeVolume(int option) {
  const std::int32_t volume = SeVolumeForOption(option);
  // Entries with no buffers are skipped.
  for (SoundEntry& e : g_SoundEntries)
    if (!e.buffers.empty()) cSoundEffect::SetVolume(e, 0, volume, false);
}

void InitSound(bool windowed, int midiDevice) {
  CreateMusicPlayer(windowed, midiDevice);
  // Entries 0-17 the system sounds, entry j from 18 on project sound j - 17.
  // A database without sound records still keeps all 18 system sounds.
  const int n = std::max(g_ProjectDatabase.m_vecSound.Count() + 17, kSystemSoundCount);
  g_SoundEntries.assign(static_cast<std::size_t>(n), SoundEntry{});
  g_SoundRecords.assign(static_cast<std::size_t>(n), SoundRecord{});
  for (int j = 0; j < n; ++j) {
    SoundRecord& r = g_SoundRecords[static_cast<std::size_t>(j)];
    if (j < kSystemSoundCount) {
      // A system entry beyond the system sound list keeps an empty file.
      if (j < g_SystemData.m_vecSystemSe.Count()) r.file = g_SystemData.m_vecSystemSe.At(j);
    } else {
      r.file = g_ProjectDatabase.m_vecSound.At(j - 17).m_strFile;
    }
    r.duplicates = 1;
    r.volume = 0;
  }
  // A failed DirectSound start is logged, but the effects are still created afterwards.
  if (!DS_Init(g_hMainWnd.load(), 22050, 8, 1)) {
    EcLogPuts("DS_Init失敗！");
    ReportPuts("DSInit Err");
  }
  cSoundEffect::CreateAll(g_SoundEntries, g_SoundRecords, SeVolumeForOption(g_UserOptions.m_nSeVolume));
}

void ReleaseSound() {
  cSoundEffect::ReleaseAll();
  g_Bgm.Release();
}

void PlayBgm(int slot, int n) {
  const Bgm& rec = g_ProjectDatabase.m_vecBgm.At(n);
  // The volume comes from both the player's option and the record's own volume.
  g_Bgm.SetSlotFile(slot, rec.m_strFile, BgmVolumeForOption(g_UserOptions.m_nBgmVolume, rec.m_nVolume));
}

namespace {
std::atomic<int> g_stageBgmLoop{1};
}  // namespace

void SetStageBgmLoop(int loop) { g_stageBgmLoop = loop; }

void ServeBgmRequest(int slot, int stageMusic) {
  if (slot >= 0 && slot <= 5) {
    const int m = g_SystemData.m_vecSceneBgm.At(slot);
    const int loop = g_SystemData.m_vecSceneBgmFlag.At(slot) != 0 ? 1 : 0;
    if (TraceOn()) TraceLine("bgm " + std::to_string(slot) + " " + std::to_string(m) + " " + std::to_string(loop));
    // Music 0 stops all music instead of playing.
    if (m == 0) {
      g_Bgm.StopAll();
      return;
    }
    PlayBgm(slot, m);
    g_Bgm.Play(0, slot, loop != 0, false, true);
  } else if (slot == 6) {
    // The stage keeps the number in the progress record when it asks; the
    // loop flag is the stage's music option or the music command's flag.
    const int loop = g_stageBgmLoop.load() != 0 ? 1 : 0;
    if (TraceOn()) TraceLine("bgm 6 " + std::to_string(stageMusic) + " " + std::to_string(loop));
    PlayBgm(6, stageMusic);
    if (stageMusic == 0) {
      g_Bgm.StopAll();
      return;
    }
    g_Bgm.Play(0, 6, loop != 0, false, true);
  }
}

void ServeMusicPlayerRequest(int make) {
  // A non-zero value rebuilds the player with the current window mode; zero releases it.
  if (make) CreateMusicPlayer(g_bWindowed.load() != 0, g_SystemSettings.midiDevice);
  else g_Bgm.Release();
}
