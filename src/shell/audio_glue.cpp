#include "shell/audio_glue.h"

#include <algorithm>

#include "core/report.h"
#include "project/project_database.h"
#include "project/system_data.h"
#include "project/user_options.h"
#include "shell/main_window.h"

cBgm g_Bgm;
BgmNameTable g_BgmOggTable, g_BgmMidiTable;
std::vector<SoundEntry> g_SoundEntries;
std::vector<SoundRecord> g_SoundRecords;

void CreateMusicPlayer(bool windowed, int midiDevice) {
  FillDefaultBgmTables(g_BgmOggTable, g_BgmMidiTable);
  g_Bgm.Init(1, g_BgmOggTable.data(), g_BgmMidiTable.data(), kBgmSlotCount, windowed && midiDevice != 0);
}

void ApplySeVolume(int option) {
  const std::int32_t volume = SeVolumeForOption(option);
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
      if (j < g_SystemData.m_vecSystemSe.Count()) r.file = g_SystemData.m_vecSystemSe.At(j);
    } else {
      r.file = g_ProjectDatabase.m_vecSound.At(j - 17).m_strFile;
    }
    r.duplicates = 1;
    r.volume = 0;
  }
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
  g_Bgm.SetSlotFile(slot, rec.m_strFile, BgmVolumeForOption(g_UserOptions.m_nBgmVolume, rec.m_nVolume));
}

void ServeBgmRequest(int slot, int stageMusic) {
  if (slot >= 0 && slot <= 5) {
    const int m = g_SystemData.m_vecSceneBgm.At(slot);
    if (m == 0) {
      g_Bgm.StopAll();
      return;
    }
    PlayBgm(slot, m);
    g_Bgm.Play(0, slot, g_SystemData.m_vecSceneBgmFlag.At(slot) != 0, false, true);
  } else if (slot == 6) {
    // The stage's music number also goes into the live progress record
    // (with the front end's progress record); it loops as the stage asks.
    PlayBgm(6, stageMusic);
    if (stageMusic == 0) {
      g_Bgm.StopAll();
      return;
    }
    g_Bgm.Play(0, 6, true, false, true);
  }
}
