// The shell's side of sound and music: the sound table and the music
// manager it owns, built at start-up and served by the main window.
#pragma once
#include <vector>

#include "audio/bgm.h"
#include "audio/sound_effect.h"

extern cBgm g_Bgm;
extern BgmNameTable g_BgmOggTable, g_BgmMidiTable;
extern std::vector<SoundEntry> g_SoundEntries;
extern std::vector<SoundRecord> g_SoundRecords;

// Start-up: the music manager (in full screen without the MIDI device), the
// sound table (the 18 system sounds, then project sound n at n + 17), the
// sound device and the sound buffers. No sound device: a report line and
// silence.
void InitSound(bool windowed, int midiDevice);
void ReleaseSound();
// The music manager made again after the options released it (music volume
// raised from 0): the seven slots from "bgm\Title.ogg" / "bgm\Title.mid".
void CreateMusicPlayer(bool windowed, int midiDevice);
// Every sound effect's first buffer at the volume of the options' level.
void ApplySeVolume(int option);

// Prepares a music slot from database Bgm record n at the user's volume.
void PlayBgm(int slot, int n);
// The main window's music request: scene slots 0-5 from the system data,
// slot 6 the stage's music number, looped as the last stage request asked
// (SetStageBgmLoop, set by the requester before it sends).
void ServeBgmRequest(int slot, int stageMusic);
void SetStageBgmLoop(int loop);
// The options release the music player and make it again; both run on the
// window thread, which alone touches the music manager (the game thread
// sends these).
void ServeMusicPlayerRequest(int make);
