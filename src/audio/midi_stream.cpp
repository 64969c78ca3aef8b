/*
 * Converts one file into an image and plays it on the shared mixer, one player per music channel.
 * Only a file that gives an image gets a sequencer; without one, Restart and Stop do nothing.
 */
#include "audio/midi_stream.h"

#include "audio/audio_output.h"
#include "core/paths.h"

cMidiStream::cMidiStream(const std::string& file, std::unique_ptr<platform::audio::MidiSink> sink)
    : cSmfFile(file) {
  if (HasImage()) Open(std::move(sink));
}

cMidiStream::~cMidiStream() {
  // The sequencer leaves the mixer before the image goes: no render can reach it afterwards.
  m_seq.reset();
}

void cMidiStream::Open(std::unique_ptr<platform::audio::MidiSink> sink) {
  if (!sink) sink = audio::OpenMidiSynth();  // may be null: a silent sink then
  m_seq = std::make_unique<audio::MidiSequencer>(audio::SharedMixer(), std::move(sink));
  // Load takes its vector by value, so the sequencer gets its own copy of the image.
  m_seq->Load(m_image);
}

void cMidiStream::Restart(bool loop) {
  if (!m_seq) return;
  m_seq->Start(loop);
}

void cMidiStream::Stop(bool pause) {
  if (!m_seq) return;
  if (pause) m_seq->Pause();
  else m_seq->Stop();
}


bool MidiStreamPlayers::Play(int channel, const std::string& file, bool loop) {
  // Every channel is emptied before the extension is checked, so a refused file still leaves no
  // player running.
  StopAll(true);
  for (auto& p : m_players) p.reset();
  std::string ext;
  if (!GetExtension(ext, file) || ext != "mid") return false;
  auto& slot = m_players.At(channel);
  slot = std::make_unique<cMidiStream>(file);
  if (!slot->HasImage()) return false;
  slot->Restart(loop);
  return true;
}

void MidiStreamPlayers::StopAll(bool pause) {
  for (auto& p : m_players)
    if (p) p->Stop(pause);
}

void MidiStreamPlayers::Resize(int channels) { m_players.resize(static_cast<std::size_t>(std::max(channels, 0))); }

void MidiStreamPlayers::Clear() { m_players.clear(); }

