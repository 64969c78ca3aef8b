// The MIDI library of the music manager: a General MIDI synthesizer
// (FluidSynth with a soundfont) that plays files from a list with a loop
// option, stops, pauses and takes a master volume. It counts as present only
// when the synthesizer and its soundfont load; otherwise the manager plays
// MIDI through the built-in player.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "audio/midi_sequencer.h"

class cGgsMidi {
 public:
  cGgsMidi() = default;
  ~cGgsMidi() { Close(); }
  cGgsMidi(const cGgsMidi&) = delete;
  cGgsMidi& operator=(const cGgsMidi&) = delete;

  // Opens the synthesizer. The device flag chose between two Windows MIDI
  // outputs; here both are the one synthesizer.
  bool Open(bool deviceFlag);
  // keep: pause (the position stays); otherwise stop.
  void Stop(bool keep);
  // Pauses what plays, loads the file (extension exactly "mid") as list
  // entry id, sets the master volume from volume 0..100 and plays it.
  bool Play(std::int32_t id, const std::string& file, bool loop, std::int32_t volume);
  void Close();

  // -127 - trunc(volume x -1.27): 100 gives 0, 50 gives -64, 0 gives -127.
  static std::int32_t MasterVolumeFor(std::int32_t volume);

 private:
  std::unique_ptr<audio::MidiSequencer> m_seq;
  std::int32_t m_nListId = 0;
  std::int32_t m_nMasterVolume = 0;
};
