/*
 * Turns each frame's gamepad and keyboard state into every InputDevice's direction word, button
 * word and keypad-style direction code, then derives the run histories, held-direction repeat and
 * button latch from them. Poll fills the raw words, and UpdateKeyHistories, RepeatStep and
 * FilterHeld read and rewrite those words, so they belong after Poll in a frame. When the
 * KeyConfig is in use, ApplyKeyConfig polls the gamepads and overwrites the words from the
 * configured keys. EnumerateJoysticks decides once per frame whether to rescan and binds the first
 * gamepad found to device 0. KeyConfig reads and writes its 108-byte little-endian record.
 */
#include "input/input_device.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/fs.h"
#include "platform/joystick.h"
#include "platform/key_state.h"

KeyConfig g_KeyConfig;
// Starts with one device, and EnumerateJoysticks only ever binds a gamepad to the first.
CheckedArray<InputDevice> g_InputDevices(1);

namespace {

// Ceiling for the frame counters: Grow stops here instead of wrapping to a negative count.
constexpr std::int32_t kMaxCount = INT32_MAX;

// Direction histories: the pattern and whether it is tested as a bit mask.
struct HistoryTest {
  int code;
  bool byMask;
};
// Codes 1, 2, 4 and 8 match one held direction exactly, and 5, 9, 6 and 10 match the diagonals (5
// = left|up). Code 0 matches no direction, and 15 tested by mask matches any direction at all.
constexpr HistoryTest kDirTests[InputDevice::DirectionHistories] = {
    {0, false}, {1, false}, {2, false}, {4, false}, {8, false},
    {5, false}, {9, false}, {6, false}, {10, false}, {15, true}};


std::int32_t Grow(std::int32_t n) { return n < kMaxCount ? n + 1 : n; }

// Assembled in unsigned arithmetic so byte 3's high bit reaches the sign without overflow: bytes
// {0x01, 0x00, 0x00, 0x80} read as INT32_MIN + 1.
std::int32_t Le32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                   (static_cast<std::uint32_t>(p[2]) << 16) |
                                   (static_cast<std::uint32_t>(p[3]) << 24));
}
std::int16_t Le16(const std::uint8_t* p) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}
// Writes the low byte first, the inverse of Le32/Le16, so Encode followed by Decode gives every
// value back.
void Put32(std::uint8_t* p, std::int32_t v) {
  auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(u >> (8 * i));
}
void Put16(std::uint8_t* p, std::int16_t v) {
  auto u = static_cast<std::uint16_t>(v);
  p[0] = static_cast<std::uint8_t>(u);
  p[1] = static_cast<std::uint8_t>(u >> 8);
}

}  // namespace

// Starts each call from "no input" (code 5, empty words), then adds the gamepad and, where the
// gamepad gave nothing, the keyboard. The code moves by -1/+1 for left/right and -3/+3 for up/down
// on the keypad grid, so up-left gives 5-1-3 = 1 and down-right 5+1+3 = 9. Returns 1 in every
// case.
int InputDevice::Poll(int index, int sources, int repeat) {
  m_nDirCode = 5;
  m_wDirection = 0;
  m_wButton = 0;
  if ((sources & 1) && m_bJoyPresent) {
    platform::JoystickPos pos;
    if (!platform::Joysticks().GetPos(m_nJoyId, pos)) {
      // A failed read marks the gamepad gone, and EnumerateJoysticks then sees the drop in count
      // and rescans.
      m_bJoyPresent = 0;
    } else {
      // An axis at or past a threshold counts as pressed. The else-if keeps left and right, and
      // likewise up and down, from both being set.
      if (pos.x <= static_cast<std::uint32_t>(m_nXLow)) {
        m_wDirection |= DirLeft;
        m_nDirCode -= 1;
      } else if (pos.x >= static_cast<std::uint32_t>(m_nXHigh)) {
        m_wDirection |= DirRight;
        m_nDirCode += 1;
      }
      if (pos.y <= static_cast<std::uint32_t>(m_nYLow)) {
        m_wDirection |= DirUp;
        m_nDirCode -= 3;
      } else if (pos.y >= static_cast<std::uint32_t>(m_nYHigh)) {
        m_wDirection |= DirDown;
        m_nDirCode += 3;
      }
      // The hat is read only when the stick is centred, and only an angle exactly equal to a table
      // row counts; any other reading leaves no direction.
      if (m_bJoyHasPov && m_wDirection == 0) {
        struct Hat {
          std::uint32_t angle;
          std::int16_t word;
          int code;
        };
        static constexpr Hat kHat[] = {{0, DirUp, 2},
                                       {4500, DirUp | DirRight, 3},
                                       {9000, DirRight, 6},
                                       {13500, DirDown | DirRight, 9},
                                       {18000, DirDown, 8},
                                       {22500, DirDown | DirLeft, 7},
                                       {27000, DirLeft, 4},
                                       {31500, DirUp | DirLeft, 1}};
        for (const auto& h : kHat) {
          if (pos.pov == h.angle) {
            m_wDirection = h.word;
            m_nDirCode = h.code;
            break;
          }
        }
      }
      // Pad button i sets button bit i when it matches mask i. A mask with several bits fires on
      // any of them.
      for (int i = 0; i < 8; ++i) {
        if (pos.buttons & static_cast<std::uint16_t>(m_JoyButtonMask[i])) {
          m_wButton = static_cast<std::int16_t>(m_wButton | (1 << i));
        }
      }
    }
  }
  if (sources & 2) {
    using namespace platform;
    // The keyboard fills only what the gamepad left empty, deciding directions and buttons
    // separately. Holding both arrows of one axis sets both bits while the code cancels back, so
    // left+right gives 5.
    if (m_wDirection == 0) {
      if (GetAsyncKeyState(VK_LEFT) & 0x8000) {
        m_wDirection |= DirLeft;
        m_nDirCode -= 1;
      }
      if (GetAsyncKeyState(VK_RIGHT) & 0x8000) {
        m_wDirection |= DirRight;
        m_nDirCode += 1;
      }
      if (GetAsyncKeyState(VK_UP) & 0x8000) {
        m_wDirection |= DirUp;
        m_nDirCode -= 3;
      }
      if (GetAsyncKeyState(VK_DOWN) & 0x8000) {
        m_wDirection |= DirDown;
        m_nDirCode += 3;
      }
    }
    if (m_wButton == 0) {
      // The same letters, in the same order, as the button entries of SetDefaultKeyAssignment.
      static constexpr char kLetters[8] = {'Z', 'X', 'C', 'V', 'A', 'S', 'D', 'F'};
      for (int i = 0; i < 8; ++i) {
        if (GetAsyncKeyState(kLetters[i]) & 0x8000) m_wButton = static_cast<std::int16_t>(m_wButton | (1 << i));
      }
    }
  }
  return 1;
}

// Any code other than the four direction values tests the button word by mask. A code with several
// bits is true when any of those buttons is down, and code 0 is never true.
int InputDevice::TestCode(int code) const {
  switch (code) {
    case 256: return (m_wDirection & DirLeft) != 0;
    case 512: return (m_wDirection & DirRight) != 0;
    case 1024: return (m_wDirection & DirUp) != 0;
    case 2048: return (m_wDirection & DirDown) != 0;
    default: return (m_wButton & code) != 0;
  }
}

// Pad button i maps one-to-one to button bit i.
void InputDevice::SetDefaultButtonMasks() {
  static constexpr std::int16_t kFurther[8] = {4096, 8192, 16384, static_cast<std::int16_t>(32768), 256, 512, 16, 32};
  for (int i = 0; i < 8; ++i) {
    m_JoyButtonMask[i] = static_cast<std::int16_t>(1 << i);
    m_JoyFurtherMask[i] = kFurther[i];
  }
}

// Keeps 32 runs, newest first. A change of state pushes a new run with count 1 and drops the
// oldest; an unchanged state lengthens the current run. Holding 3 frames then releasing gives
// [0]={0,1}, [1]={1,3}. The all-zero start counts as a released run of 0 frames, so a first
// released frame turns it into {0,1}.
void InputDevice::UpdateKeyHistory(KeyHistory& history, int word, int code, bool byMask) {
  std::int32_t state = byMask ? ((word & code) != 0) : (word == code);
  if (state != history[0].state) {
    for (int i = 31; i > 0; --i) history[i] = history[i - 1];
    history[0] = {state, 1};
  } else {
    history[0].count = Grow(history[0].count);
  }
}

void InputDevice::UpdateKeyHistories() {
  for (int i = 0; i < DirectionHistories; ++i) {
    UpdateKeyHistory(m_DirHistory[i], m_wDirection, kDirTests[i].code, kDirTests[i].byMask);
  }
  // Button history 0 means "no button at all", and histories 1..8 follow bits 0x01..0x80 by mask.
  UpdateKeyHistory(m_ButtonHistory[0], m_wButton, 0, false);
  for (int i = 1; i < ButtonHistories; ++i) UpdateKeyHistory(m_ButtonHistory[i], m_wButton, 1 << (i - 1), true);
}

void InputDevice::ClearKeyHistories() {
  for (auto& h : m_DirHistory) h = KeyHistory{};
  for (auto& h : m_ButtonHistory) h = KeyHistory{};
}

// Leaves the direction and button words, repeat settings, button masks and axis thresholds as they
// are. The gamepad is only marked absent until the next scan.
void InputDevice::Init() {
  m_wRepeat = 0;
  ClearKeyHistories();
  m_nRepeatH = m_nRepeatV = 0;
  m_bLatch = 0;
  m_bJoyPresent = 0;
}

// Clears only the direction; buttons and histories stay.
void InputDevice::Reset() {
  m_wDirection = 0;
  m_nDirCode = 5;
}

void InputDevice::SetRepeat(int delay, int interval) {
  m_nRepeatDelay = delay;
  m_nRepeatInterval = interval;
}

// Filters held directions per axis. On the frame an axis changes, it passes and its counter
// restarts at 0. While it stays the same, the counter grows and the axis passes only at counts of
// at least delay that are multiples of interval. With delay 20 and interval 5, a held left passes
// on the press, then 20, 25, 30... frames later. Interval 0 never repeats.
void InputDevice::RepeatStep() {
  // Stores the raw direction before the filtering below, so the next frame compares against what
  // was held, not against what passed.
  m_wRepeat = static_cast<std::int16_t>((m_wRepeat << 4) | m_wDirection);
  struct Pair {
    int mask;
    std::int32_t* count;
  };
  Pair pairs[2] = {{DirLeft | DirRight, &m_nRepeatH}, {DirUp | DirDown, &m_nRepeatV}};
  for (auto& p : pairs) {
    int now = m_wRepeat & p.mask;
    int before = (m_wRepeat >> 4) & p.mask;
    if (now != before) {
      *p.count = 0;
      continue;
    }
    *p.count = Grow(*p.count);
    bool repeat = *p.count >= m_nRepeatDelay && m_nRepeatInterval > 0 && *p.count % m_nRepeatInterval == 0;
    if (!repeat) m_wDirection = static_cast<std::int16_t>(m_wDirection & ~p.mask);
  }
}

// Lets a press through on one frame only. The first frame a masked button is down sets the latch
// and passes. Later frames clear the masked bits until none of them is down, which drops the
// latch. Mask 0 means all eight buttons.
void InputDevice::FilterHeld(int mask) {
  int m = mask ? mask : 0xFF;
  if (!m_bLatch) {
    if (m_wButton & m) m_bLatch = 1;
  } else if (m_wButton & m) {
    m_wButton = static_cast<std::int16_t>(m_wButton & ~m);
  } else {
    m_bLatch = 0;
  }
}

// Copies only the per-frame input state. Gamepad binding, thresholds, button masks and repeat
// settings are left untouched on both sides, and RestoreState mirrors the same fields.
void InputDevice::SaveState(InputDevice& other) const {
  other.m_wDirection = m_wDirection;
  other.m_wButton = m_wButton;
  other.m_nDirCode = m_nDirCode;
  other.m_wRepeat = m_wRepeat;
  other.m_DirHistory = m_DirHistory;
  other.m_ButtonHistory = m_ButtonHistory;
  other.m_nRepeatH = m_nRepeatH;
  other.m_nRepeatV = m_nRepeatV;
  other.m_bLatch = m_bLatch;
}

void InputDevice::RestoreState(const InputDevice& other) {
  m_wDirection = other.m_wDirection;
  m_wButton = other.m_wButton;
  m_nDirCode = other.m_nDirCode;
  m_wRepeat = other.m_wRepeat;
  m_DirHistory = other.m_DirHistory;
  m_ButtonHistory = other.m_ButtonHistory;
  m_nRepeatH = other.m_nRepeatH;
  m_nRepeatV = other.m_nRepeatV;
  m_bLatch = other.m_bLatch;
}

// ---- key configuration

void KeyConfig::Decode(const std::uint8_t* bytes, std::size_t size) {
  std::uint8_t block[Bytes];
  // Starts from the current content, encoded, so any bytes the file lacks keep their values. A
  // file longer than 108 bytes is cut to its first 108.
  std::vector<std::uint8_t> current = Encode();
  std::memcpy(block, current.data(), Bytes);
  if (size > static_cast<std::size_t>(Bytes)) size = Bytes;
  if (size > 0) std::memcpy(block, bytes, size);
  // Entry i lives at i*8, with source at +0, code at +4 and reserved at +6. The twelve entries end
  // at 96, where count, players and the in-use flag follow.
  for (int i = 0; i < MaxEntries; ++i) {
    entries[i].source = Le32(block + i * 8);
    entries[i].code = Le16(block + i * 8 + 4);
    entries[i].reserved = Le16(block + i * 8 + 6);
  }
  count = Le32(block + 96);
  players = Le32(block + 100);
  inUse = Le32(block + 104);
  // The block holds 12 entries of one player: a larger count or more
  // players would read beyond it.
  if (count > MaxEntries) count = MaxEntries;
  if (count < 0) count = 0;
  if (players > 1) players = 1;
  if (players < 0) players = 0;
}

std::vector<std::uint8_t> KeyConfig::Encode() const {
  std::vector<std::uint8_t> out(Bytes, 0);
  for (int i = 0; i < MaxEntries; ++i) {
    Put32(out.data() + i * 8, entries[i].source);
    Put16(out.data() + i * 8 + 4, entries[i].code);
    Put16(out.data() + i * 8 + 6, entries[i].reserved);
  }
  Put32(out.data() + 96, count);
  Put32(out.data() + 100, players);
  Put32(out.data() + 104, inUse);
  return out;
}

// Returns 1 whenever the file opens, even if it is empty or short; Decode then leaves the missing
// bytes as they were. A null path resolves as the empty path.
int ReadInputConfigRecord(const char* path, KeyConfig& config) {
  auto real = platform::ResolvePath(path ? path : "", platform::PathOrigin::Data);
  if (!real) return 0;
  // Never blocks: a pipe or device in the file's place counts as missing.
  const int fd = platform::OpenForReading(*real);
  if (fd < 0) return 0;
  std::FILE* f = ::fdopen(fd, "rb");
  // The failed fdopen took no ownership, so fd is closed here. After a success, fclose closes it.
  if (!f) {
    ::close(fd);
    return 0;
  }
  std::uint8_t block[KeyConfig::Bytes];
  std::size_t n = std::fread(block, 1, sizeof block, f);
  std::fclose(f);
  config.Decode(block, n);
  return 1;
}

// Assigns every entry to the keyboard and leaves inUse at 0, so ApplyKeyConfig leaves Poll's
// results alone until the flag is set.
void SetDefaultKeyAssignment(KeyConfig& config) {
  using namespace platform;
  static constexpr std::int16_t kCodes[12] = {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, 'Z', 'X', 'C', 'V',
                                              'A',     'S',      'D',   'F'};
  for (int i = 0; i < KeyConfig::MaxEntries; ++i) config.entries[i] = {KeyConfig::KeyboardSource, kCodes[i], 0};
  config.count = 12;
  config.players = 1;
  config.inUse = 0;
}

// Keyboard entries read the key directly. Other sources read that device's words as its last Poll
// left them.
int IsConfiguredKeyDown(const CheckedArray<InputDevice>& devices, const KeyConfig& config, int entry) {
  if (entry < 0 || entry >= KeyConfig::MaxEntries) return 0;
  const KeyConfigEntry& e = config.entries[entry];
  if (e.source == KeyConfig::KeyboardSource) {
    // A code outside the key table is never pressed.
    return (platform::GetAsyncKeyState(e.code) & 0x8000) ? 1 : 0;
  }
  // A source that names no device is never pressed.
  if (e.source < 0 || e.source >= devices.Count()) return 0;
  return devices[static_cast<std::size_t>(e.source)].TestCode(e.code);
}

// Returns 0 and does nothing when the configuration is off. Otherwise it polls only the gamepads,
// since keys are read through the entries, and rebuilds each player's words. Left beats right, up
// beats down, and entry k from 4 to count-1 sets button bit k-4. All states are built before any
// is written, so every entry reads the words as polled.
int ApplyKeyConfig(CheckedArray<InputDevice>& devices, const KeyConfig& config, int repeat) {
  if (!config.inUse) return 0;
  for (int i = 0; i < devices.Count(); ++i) devices.At(i).Poll(i, 1, repeat);
  struct State {
    std::int16_t dir = 0, button = 0;
    std::int32_t code = 5;
  };
  std::vector<State> states(static_cast<std::size_t>(config.players));
  for (int p = 0; p < config.players; ++p) {
    State& s = states[static_cast<std::size_t>(p)];
    if (IsConfiguredKeyDown(devices, config, 0)) {
      s.dir |= DirLeft;
      s.code -= 1;
    } else if (IsConfiguredKeyDown(devices, config, 1)) {
      s.dir |= DirRight;
      s.code += 1;
    }
    if (IsConfiguredKeyDown(devices, config, 2)) {
      s.dir |= DirUp;
      s.code -= 3;
    } else if (IsConfiguredKeyDown(devices, config, 3)) {
      s.dir |= DirDown;
      s.code += 3;
    }
    for (int k = 4; k < config.count; ++k) {
      if (IsConfiguredKeyDown(devices, config, k)) s.button = static_cast<std::int16_t>(s.button | (1 << (k - 4)));
    }
  }
  // Players without a device are dropped, and devices beyond the players keep their polled state.
  for (int p = 0; p < config.players && p < devices.Count(); ++p) {
    InputDevice& d = devices.At(p);
    d.m_wDirection = states[static_cast<std::size_t>(p)].dir;
    d.m_wButton = states[static_cast<std::size_t>(p)].button;
    d.m_nDirCode = states[static_cast<std::size_t>(p)].code;
  }
  return 1;
}

// Rescans when fewer gamepads are present than on the last frame. With none present, a countdown
// of 4*fps frames runs down on idle frames and restarts on any input. At 0 it scans and reloads,
// so at 60 fps a scan follows 240 idle frames. The countdown starts at 0, so the first frame
// without a gamepad scans at once.
void EnumerateJoysticks(int fps, CheckedArray<InputDevice>& devices, JoystickScan& state) {
  int present = 0;
  bool anyInput = false;
  for (const auto& d : devices) {
    if (d.m_bJoyPresent) ++present;
    if (d.m_wDirection || d.m_wButton) anyInput = true;
  }
  bool scan = present < state.previousCount;
  state.previousCount = present;
  if (present == 0) {
    if (state.countdown > 0) {
      if (anyInput) {
        state.countdown = 4 * fps;
      } else {
        --state.countdown;
      }
    }
    if (state.countdown <= 0) {
      scan = true;
      state.countdown = 4 * fps;
    }
  }
  if (!scan || devices.empty()) return;
  // Only device 0 is bound: the first id that reports both position and capabilities wins.
  InputDevice& d = devices.At(0);
  const int n = platform::Joysticks().NumDevs();
  for (int id = 0; id < n; ++id) {
    platform::JoystickPos pos;
    platform::JoystickCaps caps;
    if (!platform::Joysticks().GetPos(id, pos)) {
      d.m_bJoyPresent = 0;
      continue;
    }
    if (!platform::Joysticks().GetCaps(id, caps)) continue;
    d.m_bJoyPresent = 1;
    d.m_nJoyId = id;
    // Thresholds sit a third of the range in from each end. For xMin 0 and xMax 65535 they are
    // 21845 and 43690, leaving the middle third as centre.
    d.m_nXLow = static_cast<std::int32_t>(caps.xMin + (caps.xMax - caps.xMin) / 3);
    d.m_nXHigh = static_cast<std::int32_t>(caps.xMax - (caps.xMax - caps.xMin) / 3);
    d.m_nYLow = static_cast<std::int32_t>(caps.yMin + (caps.yMax - caps.yMin) / 3);
    d.m_nYHigh = static_cast<std::int32_t>(caps.yMax - (caps.yMax - caps.yMin) / 3);
    d.m_bJoyHasPov = caps.hasPov ? 1 : 0;
    break;
  }
}
