// The music manager: seven music slots (0 title, 1 world map, 2 challenge,
// 3 free play, 4 replay, 5 options, 6 stage), each with a file for the Ogg
// player and one for the MIDI player, played one at a time through the
// back-end the slot's file type asks for. Starting one back-end stops the
// other. MIDI goes through the MIDI library (cGgsMidi) when it opened at
// Init, otherwise through the built-in player.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_output.h"
#include "audio/ggs_midi.h"
#include "audio/midi_stream.h"
#include "core/checked.h"
#include "platform/audio/ogg_player.h"

inline constexpr int kBgmSlotCount = 7;

// One slot's file in a name table. The MIDI table's middle field is never read.
struct BgmSlotEntry {
  std::string file;
  std::int32_t unused = 0;
  std::int32_t volume = 0;  // 0..100
};
using BgmNameTable = std::array<BgmSlotEntry, kBgmSlotCount>;

// The tables start-up passes: "bgm\Title.ogg" ... with volume 0 and
// "bgm\Title.mid" ... with volume 100.
void FillDefaultBgmTables(BgmNameTable& ogg, BgmNameTable& midi);

// The Ogg players of the manager, one per channel.
class cOggPlayer {
 public:
  ~cOggPlayer() { Release(); }
  // False when the Ogg player is missing.
  bool Init();
  // A player that cannot be made ends the program through the out-of-memory path.
  bool CreatePlayers(int n);
  bool Play(int index, const BgmSlotEntry* entry, bool loop, std::int32_t volume);
  void Stop();
  void Release();

  int Count() const { return static_cast<int>(m_players.size()); }
  platform::audio::OggPlayer* Player(int index);

 private:
  audio::OggPlayerFactory m_factory;
  std::vector<std::shared_ptr<platform::audio::OggPlayer>> m_players;
  int m_nCurrent = -1;
};

class cBgm {
 public:
  enum SlotType : std::int32_t { Undecided = 0, Ogg = 1, Midi = 2 };
  enum ChannelState : std::int32_t { Idle = 0, OggPlaying = 1, MidiPlaying = 2 };

  cBgm() = default;
  ~cBgm() { Release(); }
  cBgm(const cBgm&) = delete;
  cBgm& operator=(const cBgm&) = delete;

  // The tables stay the caller's and must outlive the manager's use of
  // them. Initialised only when everything succeeded; a failure leaves the
  // manager released.
  bool Init(int channels, BgmSlotEntry* oggTable, BgmSlotEntry* midiTable, int slots, bool deviceFlag);
  int SetChannelCount(int n);
  // 1 when the file's type was decided (Ogg or MIDI), 0 otherwise.
  int SetSlotFile(int slot, const std::string& file, std::int32_t volume);
  bool Play(int channel, int slot, bool loop, bool keep, bool force);
  void StopAll();
  void Release();

  bool IsInitialised() const { return m_bInit != 0; }

 private:
  bool PlayMidi(int channel, int slot, bool loop);
  void StopMidi(bool keep);

  std::int32_t m_bInit = 0;
  cOggPlayer m_ogg;
  BgmSlotEntry* m_oggTable = nullptr;
  std::int32_t m_bUseLibrary = 0;
  cGgsMidi m_ggs;
  MidiStreamPlayers m_streams;
  BgmSlotEntry* m_midiTable = nullptr;
  int m_nSlots = 0;
  std::int32_t m_nCurrentSlot = -1;
  CheckedArray<std::int32_t> m_slotTypes;
  CheckedArray<std::int32_t> m_channelStates;
};

// The music volume of a Bgm record played at the user's music volume option
// 0 to 7: table[option] x record volume / 100 in integers, table 0, 20, 50,
// 74, 82, 89, 95, 100. An option outside the table counts as 0.
std::int32_t BgmVolumeForOption(int option, std::int32_t recordVolume);
