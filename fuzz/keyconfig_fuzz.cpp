// "user_data\KeyConfig.dat" on hostile bytes: read as start-up reads it
// (the default assignment when it cannot be read), then used as the frame
// step uses it: the devices polled through the configuration for a few
// frames with every key down, and each entry asked whether it is pressed.
// The input is the file.
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "input/input_device.h"
#include "platform/key_state.h"

std::vector<fuzzkit::Seed> fuzzkit::TargetSeeds() {
  KeyConfig keyboard;
  SetDefaultKeyAssignment(keyboard);
  keyboard.inUse = 1;
  // Two players' worth of gamepad entries.
  KeyConfig pads = keyboard;
  for (int i = 0; i < KeyConfig::MaxEntries; ++i) pads.entries[i] = {i % 2, static_cast<std::int16_t>(i + 1), 0};
  pads.players = 1;
  std::vector<std::uint8_t> cut = keyboard.Encode();
  cut.resize(20);
  return {{"keyboard.dat", keyboard.Encode()}, {"gamepads.dat", pads.Encode()}, {"cut.dat", cut}};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzkit::Init();
  static CheckedArray<InputDevice> devices = [] {
    CheckedArray<InputDevice> d;
    d.assign(4, InputDevice{});
    for (auto& dev : d) {
      dev.SetDefaultButtonMasks();
      dev.SetRepeat(18, 6);
    }
    return d;
  }();
  const std::string path = fuzzkit::WriteInput(data, size, "KeyConfig.dat");
  KeyConfig config;
  if (!ReadInputConfigRecord(path.c_str(), config)) SetDefaultKeyAssignment(config);
  for (int vk = 0; vk < 256; ++vk) platform::SetKeyDown(vk, true);
  for (int frame = 0; frame < 3; ++frame) {
    if (!ApplyKeyConfig(devices, config, 60)) {
      for (int i = 0; i < devices.Count(); ++i) devices.At(i).Poll(i, i == 0 ? 3 : 1, 60);
    }
  }
  for (int e = -2; e < KeyConfig::MaxEntries + 2; ++e) IsConfiguredKeyDown(devices, config, e);
  for (int vk = 0; vk < 256; ++vk) platform::SetKeyDown(vk, false);
  fuzzkit::Reset();
  return 0;
}
