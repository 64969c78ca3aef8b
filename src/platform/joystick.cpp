/*
 * Keeps the gamepad snapshots in a mutex-guarded vector of slots indexed by id. Readers copy a
 * slot out only when its id is in range and present; writers resize, fill or mark slots absent.
 * Joysticks returns the one table the process shares.
 */
#include "platform/joystick.h"

namespace platform {

int JoystickTable::NumDevs() const {
  std::lock_guard lock(m_mutex);
  return static_cast<int>(m_slots.size());
}

bool JoystickTable::GetPos(int id, JoystickPos& out) const {
  std::lock_guard lock(m_mutex);
  if (id < 0 || id >= static_cast<int>(m_slots.size()) || !m_slots[id].present) return false;
  out = m_slots[id].pos;
  return true;
}

bool JoystickTable::GetCaps(int id, JoystickCaps& out) const {
  std::lock_guard lock(m_mutex);
  if (id < 0 || id >= static_cast<int>(m_slots.size()) || !m_slots[id].present) return false;
  out = m_slots[id].caps;
  return true;
}

void JoystickTable::SetCount(int n) {
  std::lock_guard lock(m_mutex);
  // A negative count empties the table, and slots added by growth start absent.
  m_slots.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
}

void JoystickTable::Set(int id, const JoystickPos& pos, const JoystickCaps& caps) {
  // Ids from 64 up are dropped before locking, which bounds growth. For example, Set(5, ...) on an
  // empty table leaves slots 0..4 absent and slot 5 present.
  if (id < 0 || id >= 64) return;
  std::lock_guard lock(m_mutex);
  if (id >= static_cast<int>(m_slots.size())) m_slots.resize(static_cast<std::size_t>(id) + 1);
  m_slots[id] = {true, pos, caps};
}

void JoystickTable::Remove(int id) {
  std::lock_guard lock(m_mutex);
  // The slot stays, so NumDevs still counts a removed device.
  if (id >= 0 && id < static_cast<int>(m_slots.size())) m_slots[id].present = false;
}

JoystickTable& Joysticks() {
  static JoystickTable table;
  return table;
}

}  // namespace platform
