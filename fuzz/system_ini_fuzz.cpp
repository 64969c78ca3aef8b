// "System.ini" on hostile bytes: read over the settings as start-up reads it
// (the defaults from the demo project's boot keys first, the defaults again
// when the reader refuses the file), then the replay keys applied to the
// system data and the options as start-up applies them. The input is the
// file.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "project/system_data.h"
#include "project/user_options.h"
#include "shell/system_ini.h"

namespace {

std::vector<SystemIniKey> BootKeys() {
  SystemData sys;
  std::vector<SystemIniKey> keys;
  for (const auto& k : sys.m_vecBootKey) keys.push_back({k.m_nValueKind, k.m_nValue, k.m_strKey, k.m_strValue});
  return keys;
}

}  // namespace

std::vector<fuzzkit::Seed> fuzzkit::TargetSeeds() {
  return {
      fuzzkit::TextSeed("window.ini", "Direct3D=0\r\nWindowMode=1\r\nExit\r\n"),
      fuzzkit::TextSeed("every_key.ini",
           "Direct3D=1\r\nWindowMode=2\r\nBpp=32\r\nVSync=2\r\nD3D_FontCache=1\r\nDD_FontCache=0\r\n"
           "DD_VideoStretch=1\r\nShowFps=2\r\nEnglish=1\r\nMidi_DirectMusic=0\r\n"
           "FreeStage=data\\levx\\Stage01.levx\r\nReplay_On=1\r\nReplay_AutomaticSave=2\r\n"
           "Replay_PlaybackOrder=1\r\nReplay_AutomaticMessageProgress=1\r\nExit\r\n"),
      fuzzkit::TextSeed("no_exit.ini", "Direct3D=2\nShowFps=1\n"),
  };
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzkit::Init();
  static const std::vector<SystemIniKey> keys = BootKeys();
  SystemSettings settings;
  SetSystemIniDefaults(settings, keys);
  const std::string path = fuzzkit::WriteInput(data, size, "System.ini");
  if (!ReadSystemIni(path.c_str(), settings, keys)) SetSystemIniDefaults(settings, keys);
  // The bytes as they stand, without the file.
  SystemSettings parsed;
  SetSystemIniDefaults(parsed, keys);
  ParseSystemIni(std::string(data, data + size), parsed, keys);
  SystemData sys;
  UserOptions options;
  auto key = [](const ReplayIniKey& k) { return ReplayKeyValue{k.present, k.value}; };
  ApplyReplayOnKey(sys, key(settings.replayOn));
  ApplyReplayOptionKeys(sys, options, key(settings.replayAutoSave), key(settings.replayOrder),
                        key(settings.replayMessageProgress));
  fuzzkit::Reset();
  return 0;
}
