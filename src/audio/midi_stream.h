// The built-in MIDI player: a Standard MIDI File converted to one track
// (cSmfFile) and played by a sequencer on the mixer. It keeps the states of
// a stream player (stopped, playing, paused) and needs no feeding thread:
// the mixer's render call walks the image. It applies no MIDI volume.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/midi_sequencer.h"
#include "audio/smf_file.h"
#include "core/checked.h"

class cMidiStream : public cSmfFile {
 public:
  // Loads the file; with an image the player is opened (stopped at the
  // start). Without a sink of its own it asks for a synthesizer and falls
  // back to a silent sink when none can be made.
  explicit cMidiStream(const std::string& file, std::unique_ptr<platform::audio::MidiSink> sink = nullptr);
  ~cMidiStream() override;

  void Open(std::unique_ptr<platform::audio::MidiSink> sink);
  // Loop flag := loop; stopped: plays from the start; paused: goes on.
  void Restart(bool loop);
  // pause: only while playing, keeps the position. Otherwise: stops and
  // rewinds to the first event.
  void Stop(bool pause);

 private:
  std::unique_ptr<audio::MidiSequencer> m_seq;
};

// The built-in players of the music manager, one per channel.
class MidiStreamPlayers {
 public:
  // Stops (pausing) every player, deletes them all, and plays file on the
  // channel. False for an extension other than exactly "mid" or a file that
  // gives no image.
  bool Play(int channel, const std::string& file, bool loop);
  void StopAll(bool pause);
  void Resize(int channels);
  void Clear();

 private:
  CheckedArray<std::unique_ptr<cMidiStream>> m_players;
};
