#include "ui/dialog.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

#include "core/paths.h"
#include "core/report.h"
#include "platform/clock.h"
#include "platform/key_state.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "ui/ui_script.h"

namespace ui {
namespace {

using platform::video::Frame;

// Headless: nobody answers but a script, and nothing is shown.
class BuiltinModalHost : public ModalHost {
 public:
  bool Interactive() const override { return false; }
  bool NextEvent(UiEvent&, int) override { return false; }
  Frame Background() override {
    Frame f;
    f.width = kScreenWidth;
    f.height = kScreenHeight;
    f.argb.assign(std::size_t(kScreenWidth) * kScreenHeight, 0xFF000000u);
    return f;
  }
  void Present(const Frame&) override {}
};

BuiltinModalHost& Builtin() {
  static BuiltinModalHost host;
  return host;
}
ModalHost* g_host = nullptr;

// The keyboard hook (one per program) and its Control-held flag.
std::atomic<bool> g_hookInstalled{false};
std::atomic<bool> g_controlHeld{false};

// Keys the hook forwards to the dialog as well as to the focused control.
bool IsForwardKey(int vk) {
  using namespace platform;
  switch (vk) {
    case VK_SPACE:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
    case VK_DELETE:
      return true;
    default:
      return vk >= VK_F1 && vk <= VK_F1 + 7;
  }
}

bool IsButton(ItemKind k) { return k == ItemKind::PushButton || k == ItemKind::DefPushButton; }
bool Focusable(const Item& it) {
  return it.enabled && (IsButton(it.t.kind) || it.t.kind == ItemKind::Edit || it.t.kind == ItemKind::CheckBox ||
                        it.t.kind == ItemKind::RadioButton || it.t.kind == ItemKind::ListBox);
}

// The byte length of the character that starts at p.
std::size_t CharLen(const std::string& s, std::size_t p) {
  return (p + 1 < s.size() && IsDbcsPair(s.data() + p)) ? 2 : 1;
}

// The start of the character before position p.
std::size_t CharBefore(const std::string& s, std::size_t p) {
  std::size_t q = 0, last = 0;
  while (q < p) {
    last = q;
    q += CharLen(s, q);
  }
  return last;
}

}  // namespace

void WindowSet::Add(FrameworkWindow* w) {
  if (w && std::find(m_windows.begin(), m_windows.end(), w) == m_windows.end()) m_windows.push_back(w);
}

void WindowSet::Remove(FrameworkWindow* w) { std::erase(m_windows, w); }

void WindowSet::ShowAll(bool show) {
  m_hidden = std::max(0, m_hidden + (show ? -1 : 1));
  const bool shown = m_hidden == 0;
  for (FrameworkWindow* w : m_windows) w->ShowFrameworkWindow(shown);
}

void WindowSet::EnableAll(bool enable) {
  m_disabled = std::max(0, m_disabled + (enable ? -1 : 1));
  const bool enabled = m_disabled == 0;
  for (FrameworkWindow* w : m_windows) w->EnableFrameworkWindow(enabled);
}

WindowSet& ProgramWindows() {
  static WindowSet set;
  return set;
}


std::uint32_t ModalHost::NowMs() { return platform::NowMs(); }

ModalHost& CurrentModalHost() { return g_host ? *g_host : Builtin(); }
void SetModalHost(ModalHost* host) { g_host = host; }

std::string InputToSjis(const std::string& utf8) {
  std::string out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    if (i + n > utf8.size()) break;
    const std::string one = utf8.substr(i, n);
    i += n;
    if (one == "?") {
      out += '?';
      continue;
    }
    // Characters Shift-JIS cannot hold come back as '?': they are dropped.
    const std::string s = platform::Utf8ToSjis(one);
    if (s != "?" && !s.empty()) out += s;
  }
  return out;
}

Dialog::Dialog(DialogTemplate t) : m_t(std::move(t)), m_caption(m_t.caption) {
  for (const auto& it : m_t.items) {
    Item item;
    item.t = it;
    item.text = it.text;
    m_items.push_back(item);
  }
}

Dialog::~Dialog() {
  if (m_running) End(0);
}

void Dialog::MoveTo(int x, int y) {
  m_x = x;
  m_y = y;
  if (m_running) Layout();
}

void Dialog::Layout() {
  // A dialog never leaves the screen: a position past the right or bottom
  // edge moves back inside, a negative one becomes 0.
  if (m_x == -1000 || m_y == -1000) {
    m_x = (kScreenWidth - Width()) / 2;
    m_y = (kScreenHeight - Height()) / 2;
  }
  if (m_x + Width() > kScreenWidth) m_x = kScreenWidth - Width();
  if (m_y + Height() > kScreenHeight) m_y = kScreenHeight - Height();
  m_x = std::max(m_x, 0);
  m_y = std::max(m_y, 0);
  const int cx = m_x, cy = m_y + CaptionHeight();
  for (auto& it : m_items) {
    it.rect = {cx + DuToPxX(it.t.x), cy + DuToPxY(it.t.y), cx + DuToPxX(it.t.x + it.t.w),
               cy + DuToPxY(it.t.y + it.t.h)};
  }
}

Item* Dialog::Find(int id) {
  for (auto& it : m_items) {
    if (it.t.id == id) return &it;
  }
  DebugErrorBox("コントロールID 【%u】 が見つかりません！", static_cast<unsigned>(id));
  ReportPrintf("dialog %d: no control %d", m_t.id, id);
  RequestFatalClose();
  return nullptr;
}

void Dialog::SetItemText(int id, const std::string& sjis) {
  if (Item* it = Find(id)) {
    it->text = sjis;
    if (it->t.kind == ItemKind::Edit) {
      it->selStart = it->selEnd = 0;
      EditChanged(id, false);
    }
  }
}

std::string Dialog::ItemText(int id) {
  Item* it = Find(id);
  return it ? it->text : std::string();
}

int Dialog::IsChecked(int id) {
  Item* it = Find(id);
  return it ? it->checked : 0;
}

void Dialog::SetChecked(int id, int state) {
  Item* it = Find(id);
  if (!it) return;
  if (it->t.kind == ItemKind::RadioButton && state) {
    // An auto radio button clears the others of its group (the buttons
    // that follow each other in the template).
    auto self = std::find_if(m_items.begin(), m_items.end(), [&](const Item& i) { return i.t.id == id; });
    for (auto p = self; p != m_items.begin() && std::prev(p)->t.kind == ItemKind::RadioButton;) {
      --p;
      p->checked = 0;
    }
    for (auto p = std::next(self); p != m_items.end() && p->t.kind == ItemKind::RadioButton; ++p) p->checked = 0;
  }
  it->checked = state ? 1 : 0;
}

void Dialog::SetFocus(int id) {
  Item* it = Find(id);
  if (!it) return;
  m_focus = id;
  if (it->t.kind == ItemKind::Edit) {
    it->selStart = 0;
    it->selEnd = static_cast<int>(it->text.size());
  }
}

void Dialog::BindCheck(int id, std::int32_t* var) { m_values.push_back({id, var, 0, false}); }
void Dialog::BindRadio(int id, std::int32_t* var, int value) { m_values.push_back({id, var, value, true}); }

void Dialog::BindEdit(int id, std::string* var, int maxLength, EditLimits limits) {
  EditBinding b;
  b.id = id;
  b.var = var;
  b.maxLength = maxLength > 0 ? maxLength : 4096;
  b.limits = limits;
  if (b.limits.maxLines == 0) b.limits.maxLines = 32;
  if (b.limits.maxPerLine == 0) b.limits.maxPerLine = 1024;
  m_edits.push_back(b);
  // The bound text is shown and run through the limits once, as when pushed.
  m_pushing = true;
  if (Item* it = Find(id)) {
    it->text = var ? *var : std::string();
    m_edits.back().lastAccepted = it->text;
    EditChanged(id, false);
  }
  m_pushing = false;
}

void Dialog::PushControls() {
  m_pushing = true;
  for (const auto& v : m_values) {
    if (!v.var) continue;
    if (v.radio) {
      if (*v.var == v.value) SetChecked(v.id, 1);
    } else {
      SetChecked(v.id, *v.var ? 1 : 0);
    }
  }
  for (auto& e : m_edits) {
    if (Item* it = Find(e.id)) {
      it->text = e.var ? *e.var : std::string();
      EditChanged(e.id, false);
    }
  }
  m_pushing = false;
}

void Dialog::PullControls() {
  if (m_pushing) return;
  for (const auto& v : m_values) {
    if (!v.var) continue;
    if (v.radio) {
      if (IsChecked(v.id)) *v.var = v.value;
    } else {
      *v.var = IsChecked(v.id);
    }
  }
  for (const auto& e : m_edits) {
    Item* it = Find(e.id);
    if (it && e.var) *e.var = it->text.substr(0, FitBytes(it->text, ReadLimit(e)));
  }
}

Dialog::EditBinding* Dialog::EditOf(int id) {
  for (auto& e : m_edits) {
    if (e.id == id) return &e;
  }
  return nullptr;
}

int Dialog::ReadLimit(const EditBinding& b) const {
  // Counting characters, a double-byte pair can take two bytes each; the
  // read buffer holds at most 5,120 bytes.
  const int n = b.limits.countChars ? 2 * b.maxLength - 1 : b.maxLength;
  return std::min(n, 5120);
}

void Dialog::EditChanged(int id, bool backspace) {
  EditBinding* b = EditOf(id);
  Item* it = Find(id);
  if (!b || !it || b->guard) return;
  b->guard = true;
  EditUpdateInput in;
  in.now.text = it->text.substr(0, FitBytes(it->text, ReadLimit(*b)));
  in.now.selStart = std::min(it->selStart, static_cast<int>(in.now.text.size()));
  in.now.selEnd = std::min(it->selEnd, static_cast<int>(in.now.text.size()));
  in.lastAccepted = b->lastAccepted;
  in.backspaceDown = backspace;
  in.pushing = m_pushing;
  const EditUpdateResult r = EditUpdate(b->limits, in);
  it->text = r.state.text;
  if (r.setSelection) {
    it->selStart = r.state.selStart;
    it->selEnd = r.state.selEnd;
  } else {
    it->selStart = std::min(it->selStart, static_cast<int>(it->text.size()));
    it->selEnd = std::min(it->selEnd, static_cast<int>(it->text.size()));
  }
  b->lastAccepted = it->text;
  b->guard = false;
}

void Dialog::OnCommand(int id) {
  if (id == 1000) {
    PullControls();
    End(platform::IDOK);
  } else if (id == 1001) {
    End(0);
  }
}

void Dialog::OnEscape() { Command(platform::IDCANCEL); }

void Dialog::Command(int id) {
  // A command raised inside a command handler is dropped.
  if (m_inCommand) return;
  m_inCommand = true;
  OnCommand(id);
  m_inCommand = false;
}

void Dialog::End(int result) {
  m_result = result;
  m_running = false;
}

void Dialog::Click(int id) {
  Item* it = Find(id);
  if (!it || !it->enabled) return;
  if (Focusable(*it)) m_focus = id;
  switch (it->t.kind) {
    case ItemKind::CheckBox:
      SetChecked(id, it->checked ? 0 : 1);
      Command(id);
      break;
    case ItemKind::RadioButton:
      SetChecked(id, 1);
      Command(id);
      break;
    case ItemKind::PushButton:
    case ItemKind::DefPushButton:
      Command(id);
      break;
    default:
      break;
  }
}

ListScrollBar ScrollBarOf(const Item& list) {
  ListScrollBar b;
  const PxRect& r = list.rect;
  b.rows = std::max(1, (r.bottom - r.top - 2) / kListRowHeight);
  const int n = static_cast<int>(list.entries.size());
  b.maxTop = std::max(0, n - b.rows);
  b.shown = n > b.rows;
  if (!b.shown) return b;
  // Inside the list's sunken edge, along its right side: an arrow at each
  // end, the track between them, and on it the thumb, as long against the
  // track as the rows in view against all the rows.
  b.bar = {r.right - 1 - kScrollBarWidth, r.top + 1, r.right - 1, r.bottom - 1};
  const int arrow = std::min(kScrollBarWidth, (b.bar.bottom - b.bar.top) / 2);
  b.up = {b.bar.left, b.bar.top, b.bar.right, b.bar.top + arrow};
  b.down = {b.bar.left, b.bar.bottom - arrow, b.bar.right, b.bar.bottom};
  const int track = b.down.top - b.up.bottom;
  const int length = std::min(track, std::max(8, track * b.rows / n));
  const int offset = b.maxTop > 0 ? (track - length) * list.listTop / b.maxTop : 0;
  b.thumb = {b.bar.left, b.up.bottom + offset, b.bar.right, b.up.bottom + offset + length};
  return b;
}

void Dialog::ScrollList(Item& list, int top) { list.listTop = std::clamp(top, 0, ScrollBarOf(list).maxTop); }

bool Dialog::ClickList(Item& list, int x, int y, const ListPress* first) {
  m_focus = list.t.id;
  const ListScrollBar bar = ScrollBarOf(list);
  if (bar.shown && bar.bar.Contains(x, y)) {
    // The arrows move a row at once and go on while held, the track a
    // page towards the pointer; the thumb follows the pointer until the
    // button is let go.
    if (bar.up.Contains(x, y) || bar.down.Contains(x, y)) {
      const int step = bar.up.Contains(x, y) ? -1 : 1;
      ScrollList(list, list.listTop + step);
      m_heldArrow = {list.t.id, step, CurrentModalHost().NowMs() + kArrowFirstDelayMs, true};
    } else if (y < bar.thumb.top) {
      ScrollList(list, list.listTop - bar.rows);
    } else if (y >= bar.thumb.bottom) {
      ScrollList(list, list.listTop + bar.rows);
    } else {
      m_dragList = list.t.id;
      m_dragGrab = y - bar.thumb.top;
    }
    return true;
  }
  // A row in view (a part row at the bottom is not drawn).
  const int shownRow = y >= list.rect.top + 2 ? (y - list.rect.top - 2) / kListRowHeight : -1;
  const int row = shownRow + list.listTop;
  if (shownRow >= 0 && shownRow < bar.rows && row < static_cast<int>(list.entries.size())) {
    // The second press of a double-click takes the row only when the first
    // landed on it too; on another row it is a press like the first.
    const bool taken = first && first->list == list.t.id && first->row == row;
    m_lastPress = {list.t.id, row};
    list.listSel = row;
    const int id = list.t.id;
    Command(id);
    if (taken && m_running) OnListDoubleClick(id);
  }
  return true;
}

void Dialog::DragTo(int y) {
  if (m_dragGrab < 0) return;
  Item* list = Find(m_dragList);
  if (!list) return;
  const ListScrollBar bar = ScrollBarOf(*list);
  const int room = (bar.down.top - bar.up.bottom) - (bar.thumb.bottom - bar.thumb.top);
  if (!bar.shown || room <= 0) return;
  // The thumb's top where the pointer holds it, as a first row (nearest).
  const int offset = std::clamp(y - m_dragGrab - bar.up.bottom, 0, room);
  ScrollList(*list, (offset * bar.maxTop + room / 2) / room);
}

void Dialog::PointerHeldAt(int x, int y) {
  if (!m_heldArrow.list) return;
  Item* list = Find(m_heldArrow.list);
  if (!list) return;
  const ListScrollBar bar = ScrollBarOf(*list);
  m_heldArrow.over = bar.shown && (m_heldArrow.step < 0 ? bar.up : bar.down).Contains(x, y);
}

bool Dialog::RepeatHeldArrow(std::uint32_t now) {
  // The clock wraps: a step is due once `due` is no longer ahead of now.
  if (!m_heldArrow.list || static_cast<std::int32_t>(now - m_heldArrow.due) < 0) return false;
  // A loop that fell behind (a slow frame) steps once and waits anew
  // rather than catching up in a burst.
  m_heldArrow.due = now + kArrowRepeatMs;
  Item* list = Find(m_heldArrow.list);
  if (!list || !m_heldArrow.over) return false;
  const int before = list->listTop;
  ScrollList(*list, list->listTop + m_heldArrow.step);
  return list->listTop != before;
}

void Dialog::Wheel(int notches) {
  Item* list = nullptr;
  for (auto& it : m_items) {
    if (it.t.kind != ItemKind::ListBox) continue;
    if (!list || it.t.id == m_focus) list = &it;
  }
  if (list) ScrollList(*list, list->listTop - notches * kWheelRows);
}

bool Dialog::DoubleClickAt(int x, int y) {
  const ListPress first = std::exchange(m_lastPress, {});
  for (auto& it : m_items) {
    if (it.t.kind == ItemKind::ListBox && it.rect.Contains(x, y)) return ClickList(it, x, y, &first);
  }
  return ClickAt(x, y);
}

bool Dialog::ClickAt(int x, int y) {
  m_lastPress = {};
  for (auto& it : m_items) {
    if (!it.rect.Contains(x, y) || it.t.kind == ItemKind::GroupBox || it.t.kind == ItemKind::Bitmap) continue;
    if (it.t.kind == ItemKind::ListBox) return ClickList(it, x, y, nullptr);
    if (it.t.kind == ItemKind::Edit) {
      m_focus = it.t.id;
      it.selStart = it.selEnd = static_cast<int>(it.text.size());
      return true;
    }
    if (it.t.kind == ItemKind::Static) continue;
    Click(it.t.id);
    return true;
  }
  return false;
}

void Dialog::Type(const std::string& sjis) {
  Item* it = m_focus ? Find(m_focus) : nullptr;
  if (!it || it->t.kind != ItemKind::Edit) return;
  // One character at a time, each checked by the limits as typing does.
  std::size_t p = 0;
  while (p < sjis.size()) {
    const std::size_t n = CharLen(sjis, p);
    std::string ch = sjis.substr(p, n);
    p += n;
    if (ch == "\r" || ch == "\n") ch = "\r\n";
    const int a = std::min(it->selStart, it->selEnd), b = std::max(it->selStart, it->selEnd);
    it->text.replace(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a), ch);
    it->selStart = it->selEnd = a + static_cast<int>(ch.size());
    EditChanged(it->t.id, false);
    it = Find(m_focus);
    if (!it) return;
  }
}

void Dialog::Compose(const std::string& sjis) { m_composition = sjis; }

void Dialog::EditKey(Item& it, int vk) {
  using namespace platform;
  const int len = static_cast<int>(it.text.size());
  const int a = std::min(it.selStart, it.selEnd), b = std::max(it.selStart, it.selEnd);
  const auto ua = static_cast<std::size_t>(a);
  switch (vk) {
    case VK_BACK:
      if (a != b) {
        it.text.erase(ua, static_cast<std::size_t>(b - a));
        it.selStart = it.selEnd = a;
      } else if (a > 0) {
        std::size_t from = CharBefore(it.text, ua);
        // A line end goes as a whole.
        if (it.text[from] == '\n' && from > 0 && it.text[from - 1] == '\r') --from;
        it.text.erase(from, ua - from);
        it.selStart = it.selEnd = static_cast<int>(from);
      } else {
        return;
      }
      EditChanged(it.t.id, true);
      break;
    case VK_DELETE:
      if (a != b) {
        it.text.erase(ua, static_cast<std::size_t>(b - a));
      } else if (a < len) {
        std::size_t n = CharLen(it.text, ua);
        if (it.text.compare(ua, 2, "\r\n") == 0) n = 2;
        it.text.erase(ua, n);
      } else {
        return;
      }
      it.selStart = it.selEnd = a;
      EditChanged(it.t.id, false);
      break;
    case VK_LEFT:
      it.selStart = it.selEnd = a != b ? a : (a > 0 ? static_cast<int>(CharBefore(it.text, ua)) : 0);
      if (it.selStart > 0 && it.text[static_cast<std::size_t>(it.selStart)] == '\n') it.selStart = it.selEnd = it.selStart - 1;
      break;
    case VK_RIGHT:
      it.selStart = it.selEnd = a != b ? b : std::min(len, a + static_cast<int>(CharLen(it.text, ua)));
      if (it.selStart < len && it.text[static_cast<std::size_t>(it.selStart)] == '\n') it.selStart = it.selEnd = it.selStart + 1;
      break;
    case VK_HOME: it.selStart = it.selEnd = 0; break;
    case VK_END: it.selStart = it.selEnd = len; break;
    default: break;
  }
}

void Dialog::Key(int vk) {
  using namespace platform;
  if (!m_composition.empty()) {
    // While the input method composes, Enter confirms the composition and
    // Escape drops it; the dialog sees neither.
    if (vk == VK_RETURN) {
      const std::string text = m_composition;
      m_composition.clear();
      Type(text);
    } else if (vk == VK_ESCAPE) {
      m_composition.clear();
    }
    return;
  }
  Item* focus = m_focus ? Find(m_focus) : nullptr;
  switch (vk) {
    case VK_RETURN: {
      if (focus && IsButton(focus->t.kind)) {
        Click(focus->t.id);
        return;
      }
      for (const auto& it : m_items) {
        if (it.t.kind == ItemKind::DefPushButton && it.enabled) {
          Command(it.t.id);
          return;
        }
      }
      return;
    }
    case VK_ESCAPE:
      OnEscape();
      return;
    case VK_TAB:
      // Shift+Tab goes back; Shift may have gone down before the dialog
      // came (a keyboard's state, not a scripted game key's).
      MoveFocus(m_shiftHeld || (CurrentModalHost().Interactive() && IsKeyDown(VK_SHIFT)) ? -1 : 1);
      return;
    case VK_SPACE:
      if (focus && (IsButton(focus->t.kind) || focus->t.kind == ItemKind::CheckBox ||
                    focus->t.kind == ItemKind::RadioButton)) {
        Click(focus->t.id);
        return;
      }
      break;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
      if (focus && focus->t.kind == ItemKind::RadioButton) {
        MoveInRadioGroup(focus->t.id, vk == VK_DOWN || vk == VK_RIGHT ? 1 : -1);
        return;
      }
      if (focus && IsButton(focus->t.kind)) {
        MoveInButtonRow(focus->t.id, vk == VK_DOWN || vk == VK_RIGHT ? 1 : -1);
        return;
      }
      if (focus && focus->t.kind == ItemKind::ListBox && ListKey(*focus, vk)) return;
      break;
    case VK_PRIOR:
    case VK_NEXT:
    case VK_HOME:
    case VK_END:
      if (focus && focus->t.kind == ItemKind::ListBox && ListKey(*focus, vk)) return;
      break;
    default:
      break;
  }
  if (focus && focus->t.kind == ItemKind::Edit) EditKey(*focus, vk);
}

bool Dialog::ListKey(Item& list, int vk) {
  using namespace platform;
  if (vk == VK_LEFT || vk == VK_RIGHT) return false;
  const int n = static_cast<int>(list.entries.size());
  if (n == 0) return true;
  // As a list box of the system: Up and Down move a row, Page Up and Page
  // Down a page of the rows in view less one (the row at the far edge of
  // the view comes first, then the view turns over keeping one row), but
  // never less than a row; Home and End go to the first and the last
  // entry. With nothing chosen yet, Up and Down choose the first entry and
  // the page keys start from it.
  const int rows = ScrollBarOf(list).rows;
  const int page = std::max(1, rows - 1);
  const int at = std::max(list.listSel, 0);
  int sel = at;
  switch (vk) {
    case VK_UP: sel = list.listSel - 1; break;
    case VK_DOWN: sel = list.listSel + 1; break;
    case VK_PRIOR: sel = at - page; break;
    case VK_NEXT: sel = at + page; break;
    case VK_HOME: sel = 0; break;
    case VK_END: sel = n - 1; break;
    default: return false;
  }
  list.listSel = std::clamp(sel, 0, n - 1);
  // The rows shown follow the selection, as little as it takes.
  list.listTop = std::clamp(list.listTop, list.listSel - rows + 1, list.listSel);
  Command(list.t.id);
  return true;
}

void Dialog::MoveInRadioGroup(int id, int step) {
  // The group: the radio buttons that follow each other in the template.
  // The arrows go round it, past disabled buttons; the button reached
  // takes the focus and is chosen, as a click would.
  const auto self = std::find_if(m_items.begin(), m_items.end(), [&](const Item& i) { return i.t.id == id; });
  if (self == m_items.end()) return;
  auto first = self, last = std::next(self);
  while (first != m_items.begin() && std::prev(first)->t.kind == ItemKind::RadioButton) --first;
  while (last != m_items.end() && last->t.kind == ItemKind::RadioButton) ++last;
  const long n = last - first;
  long at = self - first;
  for (long k = 1; k < n; ++k) {
    at = ((at + step) % n + n) % n;
    Item& next = *(first + at);
    if (!next.enabled) continue;
    m_focus = next.t.id;
    SetChecked(next.t.id, 1);
    Command(next.t.id);
    return;
  }
}

void Dialog::MoveFocus(int step) {
  // Round the controls that take the focus, in the template's order.
  const long n = static_cast<long>(m_items.size());
  if (n == 0) return;
  const auto cur = std::find_if(m_items.begin(), m_items.end(), [&](const Item& i) { return i.t.id == m_focus; });
  // With no focus yet, forward starts at the first control, back at the last.
  long at = cur == m_items.end() ? (step > 0 ? -1 : n) : static_cast<long>(cur - m_items.begin());
  for (long k = 0; k < n; ++k) {
    at = ((at + step) % n + n) % n;
    const Item& c = m_items[static_cast<std::size_t>(at)];
    if (Focusable(c)) {
      SetFocus(c.t.id);
      return;
    }
  }
}

void Dialog::MoveInButtonRow(int id, int step) {
  // The row: the push buttons that follow each other in the template (the
  // buttons of a message box, OK and Cancel). The arrows go round it, past
  // disabled buttons, and move the focus only: nothing is pressed.
  const auto self = std::find_if(m_items.begin(), m_items.end(), [&](const Item& i) { return i.t.id == id; });
  if (self == m_items.end()) return;
  auto first = self, last = std::next(self);
  while (first != m_items.begin() && IsButton(std::prev(first)->t.kind)) --first;
  while (last != m_items.end() && IsButton(last->t.kind)) ++last;
  const long n = last - first;
  long at = self - first;
  for (long k = 1; k < n; ++k) {
    at = ((at + step) % n + n) % n;
    const Item& next = *(first + at);
    if (!next.enabled) continue;
    m_focus = next.t.id;
    return;
  }
}

void Dialog::KeyDown(int vk) {
  using namespace platform;
  if (vk == VK_SHIFT) m_shiftHeld = true;
  if (m_systemWindow) {
    // The hook serves the game's dialogs only: a window of the system gets
    // its keys as they come, but for the Escape the hook swallows while it
    // is installed and nothing is being composed.
    if (vk == VK_ESCAPE && g_hookInstalled && m_composition.empty()) return;
    Key(vk);
    return;
  }
  // Enter while composing confirms the composition, and Tab moves the focus:
  // both reach the focused control alone.
  if ((vk == VK_RETURN && !m_composition.empty()) || vk == VK_TAB) {
    Key(vk);
    return;
  }
  const bool forward = m_composition.empty() && IsForwardKey(vk);
  if (!forward && vk == VK_CONTROL) g_controlHeld = true;
  Key(vk);
  if (m_running) DialogMessage(forward ? kMsgForwardedKey : kMsgKeyDown, vk);
}

void Dialog::KeyUp(int vk) {
  if (vk == platform::VK_SHIFT) m_shiftHeld = false;
  if (m_systemWindow) return;
  if (vk == platform::VK_CONTROL) g_controlHeld = false;
  if (m_running) DialogMessage(kMsgKeyUp, vk);
}

void Dialog::DialogMessage(int message, int wParam) {
  using namespace platform;
  switch (message) {
    case kMsgForwardedKey:
      DialogMessage(kMsgKeyDown, wParam);
      break;
    case kMsgKeyDown:
      OnControlKey(wParam, g_controlHeld.load());
      break;
    default:
      break;
  }
}

void Dialog::Handle(const UiEvent& e) {
  switch (e.type) {
    // A press ends a drag, or an arrow's hold, whose release never came
    // (let go outside the window).
    case UiEvent::Click:
      m_dragGrab = -1;
      m_heldArrow = {};
      ClickAt(e.x, e.y);
      break;
    case UiEvent::DoubleClick:
      m_dragGrab = -1;
      m_heldArrow = {};
      DoubleClickAt(e.x, e.y);
      break;
    case UiEvent::Drag:
      DragTo(e.y);
      PointerHeldAt(e.x, e.y);
      break;
    case UiEvent::ButtonUp:
      m_dragGrab = -1;
      m_heldArrow = {};
      break;
    case UiEvent::Wheel: Wheel(e.wheel); break;
    case UiEvent::Key:
      // While the window system's input method composes, it takes the keys
      // and sends the confirmed text on its own.
      if (m_composition.empty()) KeyDown(e.key);
      break;
    case UiEvent::KeyUp: KeyUp(e.key); break;
    case UiEvent::Text:
      m_composition.clear();
      Type(e.text);
      break;
    case UiEvent::Composition: Compose(e.text); break;
    case UiEvent::Close: OnClose(); break;
    case UiEvent::WindowClose: OnWindowClose(); break;
    default: break;
  }
}

int Dialog::DoModal(int options) {
  if (m_running) return 0;
  m_running = true;
  m_result = 0;
  m_composition.clear();
  m_shiftHeld = false;
  m_dragGrab = -1;
  m_heldArrow = {};
  m_lastPress = {};
  // The other windows, hidden or disabled while the dialog runs, and the
  // keyboard hook, installed by the first game dialog and removed after it.
  struct Others {
    int options;
    bool installedHook;
    Others(int o, bool hooked) : options(o), installedHook(hooked && !g_hookInstalled.exchange(true)) {
      if (options & kModalHideOthers) ProgramWindows().ShowAll(false);
      if (options & kModalDisableOthers) ProgramWindows().EnableAll(false);
    }
    ~Others() {
      if (options & kModalHideOthers) ProgramWindows().ShowAll(true);
      if (options & kModalDisableOthers) ProgramWindows().EnableAll(true);
      if (installedHook) {
        g_controlHeld = false;
        g_hookInstalled = false;
      }
    }
  } others(options, !m_systemWindow);
  Layout();
  OnInitDialog();
  Layout();
  if (!m_running) return m_result;
  {
    ShownDialog shown{m_t.id, m_caption, {}};
    for (const auto& it : m_items) {
      if (!it.text.empty()) shown.texts.push_back(it.text);
    }
    RecordShownDialog(shown);
  }
  ModalHost& host = CurrentModalHost();
  const bool hasEdit = std::any_of(m_items.begin(), m_items.end(), [](const Item& i) { return i.t.kind == ItemKind::Edit; });
  host.SetTextInput(hasEdit);
  // From here to the end the screen shows the dialog, whatever frame the
  // game thread was about to show.
  struct OnScreen {
    ModalHost& host;
    explicit OnScreen(ModalHost& h) : host(h) { host.DialogOnScreen(true); }
    ~OnScreen() { host.DialogOnScreen(false); }
  };
  const Frame background = host.Background();
  OnScreen onScreen(host);
  host.Present(Draw(background));
  while (m_running) {
    UiScript* script = CurrentUiScript();
    if (script && !script->Empty()) {
      const ScriptStep step = script->Front();
      if (step.dialog != m_t.id) {
        RecordScriptFailure("dialog " + std::to_string(m_t.id) + " shown where the script expects dialog " +
                            std::to_string(step.dialog));
        End(0);
        break;
      }
      script->Pop();
      switch (step.action) {
        case ScriptStep::Click: Click(step.id); break;
        case ScriptStep::Type:
          SetFocus(step.id);
          Type(step.text);
          break;
        case ScriptStep::Compose: Compose(step.text); break;
        case ScriptStep::Key: KeyDown(step.id); break;
        case ScriptStep::KeyUp: KeyUp(step.id); break;
        case ScriptStep::Choose:
          if (!Choose(step.text)) RecordScriptFailure("dialog " + std::to_string(m_t.id) + " cannot choose a file");
          break;
        case ScriptStep::Cancel: OnClose(); break;
      }
    } else if (!host.Interactive() && script) {
      RecordScriptFailure("dialog " + std::to_string(m_t.id) + " shown with no script step to answer it");
      End(0);
      break;
    } else if (!host.Interactive()) {
      // Nobody can answer and no script is given: the dialog takes its default button.
      Key(platform::VK_RETURN);
      if (m_running) {
        End(0);
        break;
      }
    } else {
      UiEvent e;
      const bool got = host.NextEvent(e, 16);
      if (got) Handle(e);
      // A held scroll-bar arrow steps on its own while no event comes.
      const bool stepped = m_running && RepeatHeldArrow(host.NowMs());
      if (!got && !stepped) continue;
    }
    if (m_running) host.Present(Draw(background));
  }
  host.SetTextInput(false);
  host.Present(background);
  return m_result;
}

namespace {

// The box's template: its lines, and its buttons centred below them, the
// first one the default.
DialogTemplate BoxTemplate(const std::string& text, const std::string& caption, std::uint32_t type) {
  using namespace platform;
  // Lines of the text; the box grows with the longest line and the line count.
  std::vector<std::string> lines;
  std::size_t p = 0;
  while (p <= text.size()) {
    std::size_t nl = text.find('\n', p);
    std::string line = text.substr(p, nl == std::string::npos ? std::string::npos : nl - p);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    if (nl == std::string::npos) break;
    p = nl + 1;
  }
  while (lines.size() > 1 && lines.back().empty()) lines.pop_back();
  int widest = 0;
  for (const auto& l : lines) widest = std::max(widest, static_cast<int>(l.size()));
  std::vector<std::pair<int, std::string>> buttons;
  switch (type & 0xF) {
    case MB_OKCANCEL: buttons = {{IDOK, "OK"}, {IDCANCEL, "Cancel"}}; break;
    case MB_YESNO: buttons = {{IDYES, "Yes"}, {IDNO, "No"}}; break;
    case MB_YESNOCANCEL: buttons = {{IDYES, "Yes"}, {IDNO, "No"}, {IDCANCEL, "Cancel"}}; break;
    default: buttons = {{IDOK, "OK"}}; break;
  }
  const int lineH = 10;
  const int textW = std::max(widest * 4 + 8, 60);
  const int buttonsW = static_cast<int>(buttons.size()) * 46;
  DialogTemplate t;
  t.id = kBoxDialogId;
  t.caption = caption;
  t.w = std::min(std::max(textW, buttonsW) + 20, 360);
  t.h = static_cast<int>(lines.size()) * lineH + 44;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    t.items.push_back({static_cast<int>(0xFFFF - i), ItemKind::Static, lines[i], 10, 10 + static_cast<int>(i) * lineH, t.w - 20, lineH});
  }
  int bx = (t.w - buttonsW) / 2 + 3;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    t.items.push_back({buttons[i].first, i == 0 ? ItemKind::DefPushButton : ItemKind::PushButton, buttons[i].second,
                       bx + static_cast<int>(i) * 46, t.h - 24, 40, 14});
  }
  return t;
}

}  // namespace

// Escape, and the user's close of the window, answer OK in an OK box and
// Cancel where there is one; a Yes/No box has no answer for them and stays
// open. Closed otherwise, it says No. While a game dialog is up, the
// keyboard hook keeps Escape from every box (the close still answers).
MessageBoxDialog::MessageBoxDialog(const std::string& text, const std::string& caption, std::uint32_t type)
    : Dialog(BoxTemplate(text, caption, type)),
      m_cancelResult((type & 0xF) == platform::MB_YESNO ? platform::IDNO
                     : (type & 0xF) == platform::MB_OK  ? platform::IDOK
                                                         : platform::IDCANCEL),
      m_escapeAnswers((type & 0xF) != platform::MB_YESNO),
      m_default((type & 0xF) == platform::MB_YESNO || (type & 0xF) == platform::MB_YESNOCANCEL ? platform::IDYES
                                                                                              : platform::IDOK) {
  MarkSystemWindow();
}

void MessageBoxDialog::OnInitDialog() { SetFocus(m_default); }

int ShowMessageBox(const std::string& text, const std::string& caption, std::uint32_t type) {
  MessageBoxDialog box(text, caption, type);
  const int r = box.DoModal();
  return r ? r : box.CancelResult();
}

}  // namespace ui
