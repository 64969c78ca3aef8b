/*
 * Backs the music manager and its Ogg players. Init opens the MIDI library or falls back to the
 * built-in streams, then makes one Ogg player per channel. SetSlotFile decides each slot's type
 * from its extension. Play starts a slot on the matching back-end and stops the other one.
 * SetSlotFile and Play do nothing until Init has succeeded. Release undoes Init and runs again
 * from the destructor.
 */
#include "audio/bgm.h"

#include "audio/audio_output.h"
#include "core/paths.h"
#include "core/report.h"
#include "platform/fs.h"

void FillDefaultBgmTables(BgmNameTable& ogg, BgmNameTable& midi) {
  static const char* const names[kBgmSlotCount] = {"Title", "WorldMap", "Challenge", "Free",
                                                   "Replay", "Option", "Stage"};
  for (int i = 0; i < kBgmSlotCount; ++i) {
    // Slot 6, for example, gets "bgm\Stage.ogg" at volume 0 and "bgm\Stage.mid" at volume 100.
    ogg[static_cast<std::size_t>(i)] = {std::string("bgm\\") + names[i] + ".ogg", 0, 0};
    midi[static_cast<std::size_t>(i)] = {std::string("bgm\\") + names[i] + ".mid", 0, 100};
  }
}

std::int32_t BgmVolumeForOption(int option, std::int32_t recordVolume) {
  static const std::int32_t table[8] = {0, 20, 50, 74, 82, 89, 95, 100};
  // Option 3 with a record volume of 80 gives 74 x 80 / 100 = 59, the fraction dropped.
  if (option < 0 || option > 7) return 0;
  // Formed in 64 bits: a record's volume may be as large as an int32 holds
  // (the level is at most 100, so the result always fits).
  return static_cast<std::int32_t>(static_cast<std::int64_t>(table[option]) * recordVolume / 100);
}

// ---- Ogg players ----

bool cOggPlayer::Init() {
  m_factory = audio::GetOggPlayerFactory();
  return static_cast<bool>(m_factory);
}

bool cOggPlayer::CreatePlayers(int n) {
  std::vector<std::shared_ptr<platform::audio::OggPlayer>> players;
  for (int i = 0; i < n; ++i) {
    // Any player the factory cannot make ends the program; an empty factory counts the same way.
    auto p = m_factory ? m_factory() : nullptr;
    if (!p) {
      OutOfMemoryExit();
      return false;
    }
    players.push_back(std::move(p));
  }
  // The new set is complete before the old one goes, so a failure above leaves the old players in
  // place.
  Release();
  m_players = std::move(players);
  return true;
}

platform::audio::OggPlayer* cOggPlayer::Player(int index) {
  if (index < 0 || index >= Count()) return nullptr;
  return m_players[static_cast<std::size_t>(index)].get();
}

bool cOggPlayer::Play(int index, const BgmSlotEntry* entry, bool loop, std::int32_t volume) {
  if (!entry || entry->file.empty()) return false;
  Stop();
  platform::audio::OggPlayer* p = Player(index);
  if (!p) return false;
  p->Unload();
  auto real = platform::ResolvePath(entry->file);
  // The previous player was already stopped, so after a failure nothing counts as current.
  if (!real || !p->Open(*real)) {
    m_nCurrent = -1;
    return false;
  }
  // Only volumes below 100 touch the player's volume: 75 sets 0.75.
  if (volume < 100) p->SetVolume(static_cast<float>(volume * 0.01));
  p->SetLoopCount(loop ? platform::audio::OggPlayer::kLoopForever : 0);
  p->Play();
  m_nCurrent = index;
  return true;
}

void cOggPlayer::Stop() {
  if (m_nCurrent < 0) return;
  if (auto* p = Player(m_nCurrent)) p->Stop();
  m_nCurrent = -1;
}

void cOggPlayer::Release() {
  m_players.clear();  // each player leaves the mixer as it goes
  m_nCurrent = -1;
}

// ---- music manager ----

bool cBgm::Init(int channels, BgmSlotEntry* oggTable, BgmSlotEntry* midiTable, int slots, bool deviceFlag) {
  // Release runs first, so calling Init on a manager that is already initialised starts it afresh.
  Release();
  if (m_ggs.Open(deviceFlag)) {
    m_bUseLibrary = 1;
  } else {
    m_bUseLibrary = 0;
    m_streams.Clear();
  }
  // Nothing stays half set up when the Ogg player is missing.
  if (!m_ogg.Init()) {
    ErrorBox("oggの初期化に失敗！");
    m_ggs.Close();
    m_streams.Clear();
    m_bUseLibrary = 0;
    return false;
  }
  // SetChannelCount resizes the built-in streams only when the library is not in use.
  if (!SetChannelCount(channels) || !oggTable || !midiTable || slots < 0) {
    m_ogg.Release();
    m_ggs.Close();
    m_streams.Clear();
    m_bUseLibrary = 0;
    return false;
  }
  m_oggTable = oggTable;
  m_midiTable = midiTable;
  m_nSlots = slots;
  // Every slot starts Undecided until SetSlotFile names its file.
  m_slotTypes.assign(static_cast<std::size_t>(slots), 0);
  m_nCurrentSlot = -1;
  m_bInit = 1;
  return true;
}

int cBgm::SetChannelCount(int n) {
  if (n < 0) n = 0;
  if (!m_bUseLibrary) m_streams.Resize(n);
  if (!m_ogg.CreatePlayers(n)) return 0;
  m_channelStates.assign(static_cast<std::size_t>(n), 0);
  return 1;
}

int cBgm::SetSlotFile(int slot, const std::string& file, std::int32_t volume) {
  if (!m_bInit) return 1;
  std::int32_t& type = m_slotTypes.At(slot);
  if (slot < 0 || slot >= m_nSlots) return 0;  // reported by the checked access
  BgmSlotEntry& ogg = m_oggTable[slot];
  BgmSlotEntry& midi = m_midiTable[slot];
  std::string name = file;
  std::string ext;
  // A file with no extension clears the slot: empty name, volume 0, and the type ends up
  // Undecided.
  if (!GetExtension(ext, name)) {
    name.clear();
    volume = 0;
    ext.clear();
  }
  // Only all lower or all upper case counts, so "Title.Ogg" falls through to Undecided and fills
  // both tables.
  if (ext == "mid" || ext == "MID") {
    ChangeExtension(midi.file, name, "mid");
    midi.volume = volume;
    type = Midi;
    return 1;
  }
  if (ext == "ogg" || ext == "OGG") {
    ogg.file = name;
    ogg.volume = volume;
    type = Ogg;
    return 1;
  }
  ogg.file = name;
  ogg.volume = volume;
  midi.file = name;
  midi.volume = volume;
  type = Undecided;
  return 0;
}

void cBgm::StopMidi(bool keep) {
  if (m_bUseLibrary) m_ggs.Stop(keep);
  else m_streams.StopAll(keep);
}

bool cBgm::PlayMidi(int channel, int slot, bool loop) {
  const BgmSlotEntry& midi = m_midiTable[slot];
  if (m_bUseLibrary) return m_ggs.Play(channel, midi.file, loop, midi.volume);
  return m_streams.Play(channel, midi.file, loop);
}

bool cBgm::Play(int channel, int slot, bool loop, bool keep, bool force) {
  if (!m_bInit) return true;
  // Asking again for the slot already playing does nothing unless forced.
  if (slot == m_nCurrentSlot && !force) return true;
  m_nCurrentSlot = slot;
  const std::int32_t type = m_slotTypes.At(slot);
  std::int32_t& state = m_channelStates.At(channel);
  const bool validSlot = slot >= 0 && slot < m_nSlots;
  const bool validChannel = channel >= 0 && channel < m_channelStates.Count();
  if (validSlot && validChannel) {
    const BgmSlotEntry& ogg = m_oggTable[slot];
    // An Undecided slot tries Ogg first. On success the MIDI back-end is stopped, and it is only
    // paused when the slot is Undecided and keep is set.
    if (type == Undecided || type == Ogg) {
      if (m_ogg.Play(channel, &ogg, loop, ogg.volume)) {
        state = OggPlaying;
        StopMidi(type == Undecided && keep);
        return true;
      }
    }
    // MIDI is tried when the slot is MIDI, or when an Undecided slot's Ogg file failed; on success
    // the Ogg player is stopped.
    if (type == Undecided || type == Midi) {
      if (PlayMidi(channel, slot, loop)) {
        state = MidiPlaying;
        m_ogg.Stop();
        return true;
      }
    }
  }
  // On failure both back-ends stop and the current slot is forgotten, so the next Play of the same
  // slot tries again.
  state = Idle;
  m_nCurrentSlot = -1;
  m_ogg.Stop();
  StopMidi(false);
  return false;
}

void cBgm::StopAll() {
  if (!m_bInit) return;
  StopMidi(false);
  m_ogg.Stop();
}

void cBgm::Release() {
  // Does nothing when not initialised, so a second call or the destructor after a failed Init is
  // harmless.
  if (!m_bInit) return;
  m_ogg.Release();
  // Closes whichever MIDI back-end Init chose.
  if (m_bUseLibrary) {
    m_ggs.Close();
  } else {
    m_streams.Clear();
  }
  m_bInit = 0;
  m_nCurrentSlot = -1;
}

