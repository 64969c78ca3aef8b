// The demo's system data and "System.ini": the factory defaults of the
// system data with a title, a status bar of score, HP and lives, the pause
// key, the replay keys, the ranking lists, the 18 system sounds and the
// scene music.
#include "project/system_data.h"
#include "tools/make_demo_project/demo_project.h"

namespace demo {

SystemData MakeSystemData() {
  SystemData sys;
  sys.m_strTitle = "ちいさな冒険 デモ";
  // Status bar: score, HP gauge with its value, lives.
  for (int i = 0; i < sys.m_vecStatusBar.Count(); ++i) sys.m_vecStatusBar.At(i).m_bShow = (i == 0 || i == 2 || i == 4) ? 1 : 0;
  sys.m_vecStatusBar.At(0).m_nValueWidth = 6;
  sys.m_vecStatusBar.At(2).m_bShowValue = 1;
  // Story and challenge play count lives; free play and replays do not.
  sys.m_vecUnlimitedLives.assign({0, 0, 1, 1});
  // The challenge selection lists the demo's challenge stages.
  sys.m_nChallengeCount = kChallengeCount;
  sys.m_bChallengeAll = 1;
  sys.m_bExtraLife = 1;
  // Space pauses a play; F1 and F2 save the current and the previous play
  // as replays.
  sys.m_bSpacePause = 1;
  sys.m_bReplayOn = 1;
  sys.m_bReplayKeySave = 1;
  // Rankings for story, challenge and free play, all five lists each (V
  // turns them); a replay's play ranks nowhere.
  for (int kind = 0; kind < sys.m_vecRankingSetting.Count(); ++kind) {
    SystemSubRecordA& r = sys.m_vecRankingSetting.At(kind);
    r.m_bRanking = kind < 3 ? 1 : 0;
    r.m_vecGenre.assign(5, kind < 3 ? 1 : 0);
  }
  sys.m_nExtraLifeScore = 3000;

  sys.m_vecSystemSe.clear();
  for (int i = 0; i < 18; ++i) sys.m_vecSystemSe.push_back(SystemSoundFile(i));
  // Scene slots: title, world map, challenge selection, free selection,
  // replay selection, options.
  sys.m_vecSceneBgm.assign({kBgmTitle, kBgmMap, kBgmTitle, kBgmTitle, kBgmTitle, kBgmTitle});
  return sys;
}

std::string MakeSystemIni() {
  // Keys end at a space, "/" or a line feed; the file must end with an
  // "Exit" line (with its line feed) to count as read.
  return "Direct3D=1\n"
         "WindowMode=1\n"
         "Bpp=32\n"
         "VSync=2\n"
         "D3D_FontCache=0\n"
         "DD_FontCache=1\n"
         "DD_VideoStretch=0\n"
         "ShowFps=0\n"
         "English=0\n"
         "Midi_DirectMusic=1\n"
         "Exit\n";
}

}  // namespace demo
