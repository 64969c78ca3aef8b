#include "audio/ggs_midi.h"

#include <algorithm>

#include "audio/audio_output.h"
#include "audio/smf_file.h"
#include "core/numeric.h"
#include "core/paths.h"

bool cGgsMidi::Open(bool deviceFlag) {
  (void)deviceFlag;
  if (m_seq) return true;
  // The soundfont loads here, outside the mixer lock.
  std::unique_ptr<platform::audio::MidiSink> synth = audio::OpenMidiSynth();
  if (!synth) return false;
  m_seq = std::make_unique<audio::MidiSequencer>(audio::SharedMixer(), std::move(synth));
  m_nListId = 0;
  m_nMasterVolume = 0;
  return true;
}

void cGgsMidi::Stop(bool keep) {
  if (!m_seq) return;
  if (keep) m_seq->Pause();
  else m_seq->Stop();
}

// The record's volume is held to 0..100 first, the range the Ogg player
// plays: above 100 the synthesizer would clip, below 0 its wave would turn
// upside down.
std::int32_t cGgsMidi::MasterVolumeFor(std::int32_t volume) {
  const std::int32_t v = std::clamp<std::int32_t>(volume, 0, 100);
  return -127 - TruncToInt(v * -1.27);
}

bool cGgsMidi::Play(std::int32_t id, const std::string& file, bool loop, std::int32_t volume) {
  Stop(true);
  std::string ext;
  if (!GetExtension(ext, file) || ext != "mid") return false;
  if (!m_seq) return false;
  // The library reads the song itself: one it cannot open or read only
  // makes the play fail (the report lines are the built-in player's).
  cSmfFile smf(file, false);
  if (!smf.HasImage()) return false;
  m_nMasterVolume = MasterVolumeFor(volume);
  m_seq->Load(smf.Image());
  m_seq->SetGain(static_cast<float>(m_nMasterVolume + 127) / 127.0f);
  m_seq->Start(loop);
  m_nListId = id;
  return true;
}

void cGgsMidi::Close() { m_seq.reset(); }
