#include "ui/dialog.h"

#include <algorithm>
#include <utility>

#include "core/report.h"
#include "platform/key_state.h"
#include "platform/messages.h"
#include "ui/edit_box.h"
#include "ui/focus.h"
#include "ui/keyboard_hook.h"
#include "ui/ui_script.h"

namespace ui {

using platform::video::Frame;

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

// ---- the pointer --------------------------------------------------------------

bool Dialog::ClickList(Item& list, int x, int y, bool second) {
  m_focus = list.t.id;
  const ListPointer::Pressed pressed = m_lists.Press(list, x, y, second, CurrentModalHost().NowMs());
  if (pressed.chose) {
    const int id = list.t.id;
    Command(id);
    if (pressed.taken && m_running) OnListDoubleClick(id);
  }
  return true;
}

void Dialog::PointerMoved(int x, int y) {
  if (m_mouseButton) {
    const Item* b = Find(m_mouseButton);
    m_pointerOnButton = b && PointerRect(*b).Contains(x, y);
  }
  if (const int id = m_lists.DraggedList()) {
    if (Item* list = Find(id)) m_lists.DragTo(*list, y);
  }
  if (const int id = m_lists.ArrowList()) {
    if (Item* list = Find(id)) m_lists.PointerAt(*list, x, y);
  }
}

bool Dialog::RepeatHeldArrow(std::uint32_t now) {
  const int id = m_lists.ArrowList();
  if (!id) return false;
  Item* list = Find(id);
  return list && m_lists.Repeat(*list, now);
}

void Dialog::Wheel(int notches) {
  Item* list = nullptr;
  for (auto& it : m_items) {
    if (it.t.kind != ItemKind::ListBox) continue;
    if (!list || it.t.id == m_focus) list = &it;
  }
  if (list) ScrollListTo(*list, list->listTop - notches * kWheelRows);
}

bool Dialog::DoubleClickAt(int x, int y) {
  for (auto& it : m_items) {
    if (it.t.kind == ItemKind::ListBox && it.rect.Contains(x, y)) return ClickList(it, x, y, true);
  }
  return ClickAt(x, y);
}

bool Dialog::ClickAt(int x, int y) {
  m_lists.PressedElsewhere();
  m_mouseButton = 0;
  for (auto& it : m_items) {
    if (!PointerRect(it).Contains(x, y) || it.t.kind == ItemKind::GroupBox || it.t.kind == ItemKind::Bitmap) continue;
    if (it.t.kind == ItemKind::ListBox) return ClickList(it, x, y, false);
    if (it.t.kind == ItemKind::Edit) {
      m_focus = it.t.id;
      it.selStart = it.selEnd = EditCaretAt(it, x);
      return true;
    }
    if (it.t.kind == ItemKind::Static) continue;
    // A button takes the focus as it goes down and acts only when let go
    // on it: a press slid off before the release is taken back.
    if (!it.enabled) return true;
    if (Focusable(it)) m_focus = it.t.id;
    m_mouseButton = it.t.id;
    m_pointerOnButton = true;
    return true;
  }
  return false;
}

void Dialog::ReleaseAt(int x, int y) {
  const int id = m_mouseButton;
  m_mouseButton = 0;
  if (!id) return;
  const Item* b = Find(id);
  if (b && PointerRect(*b).Contains(x, y)) Click(id);
}

bool Dialog::WearsDefaultEdge(const Item& it) const {
  if (!IsButton(it.t.kind)) return false;
  if (it.t.id == m_focus) return true;
  if (it.t.kind != ItemKind::DefPushButton) return false;
  return !std::any_of(m_items.begin(), m_items.end(),
                      [&](const Item& i) { return i.t.id == m_focus && IsButton(i.t.kind); });
}

PxRect Dialog::PointerRect(const Item& it) const {
  const PxRect& r = it.rect;
  return WearsDefaultEdge(it) ? PxRect{r.left - 1, r.top - 1, r.right + 1, r.bottom + 1} : r;
}

bool Dialog::Pushed(int id) const {
  return (id == m_mouseButton && m_pointerOnButton) || (id == m_spaceButton && id == m_focus);
}

// ---- the keys and typing ----------------------------------------------------------

void Dialog::Type(const std::string& sjis) {
  Item* it = m_focus ? Find(m_focus) : nullptr;
  if (!it || it->t.kind != ItemKind::Edit) return;
  // One character at a time, each checked by the limits as typing does.
  std::size_t p = 0;
  while (p < sjis.size()) {
    const std::size_t n = SjisCharLen(sjis, p);
    TypeChar(*it, sjis.substr(p, n));
    p += n;
    EditChanged(it->t.id, false);
    it = Find(m_focus);
    if (!it) return;
  }
}

void Dialog::Compose(const std::string& sjis) { m_composition = sjis; }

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
      if (const Item* next = NextFocus(m_items, m_focus,
                                       m_shiftHeld || (CurrentModalHost().Interactive() && IsKeyDown(VK_SHIFT)) ? -1 : 1))
        SetFocus(next->t.id);
      return;
    case VK_SPACE:
      // A button Space goes down on acts when Space is let go (KeyReleased).
      if (focus && (IsButton(focus->t.kind) || focus->t.kind == ItemKind::CheckBox ||
                    focus->t.kind == ItemKind::RadioButton)) {
        if (focus->enabled) m_spaceButton = focus->t.id;
        return;
      }
      break;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN: {
      const int step = vk == VK_DOWN || vk == VK_RIGHT ? 1 : -1;
      if (focus && focus->t.kind == ItemKind::RadioButton) {
        // The button reached takes the focus and is chosen, as a click would.
        if (const Item* next = NextInRadioGroup(m_items, focus->t.id, step)) {
          const int id = next->t.id;
          m_focus = id;
          SetChecked(id, 1);
          Command(id);
        }
        return;
      }
      if (focus && IsButton(focus->t.kind)) {
        // The focus moves; nothing is pressed.
        if (const Item* next = NextInButtonRow(m_items, focus->t.id, step)) m_focus = next->t.id;
        return;
      }
      if (focus && focus->t.kind == ItemKind::ListBox && ListKeyDown(*focus, vk)) return;
      break;
    }
    case VK_PRIOR:
    case VK_NEXT:
    case VK_HOME:
    case VK_END:
      if (focus && focus->t.kind == ItemKind::ListBox && ListKeyDown(*focus, vk)) return;
      break;
    default:
      break;
  }
  if (focus && focus->t.kind == ItemKind::Edit) {
    const EditKeyResult r = EditKey(*focus, vk);
    if (r != EditKeyResult::None) EditChanged(focus->t.id, r == EditKeyResult::Backspace);
  }
}

bool Dialog::ListKeyDown(Item& list, int vk) {
  const ListKeyResult r = ListKey(list, vk);
  if (r == ListKeyResult::Moved) Command(list.t.id);
  return r != ListKeyResult::NotAListKey;
}

void Dialog::KeyDown(int vk) {
  using namespace platform;
  if (vk == VK_SHIFT) m_shiftHeld = true;
  if (m_systemWindow) {
    // The hook serves the game's dialogs only: a window of the system gets
    // its keys as they come, but for the Escape the hook swallows while it
    // is installed and nothing is being composed.
    if (vk == VK_ESCAPE && KeyboardHook::Installed() && m_composition.empty()) return;
    Key(vk);
    return;
  }
  // Enter while composing confirms the composition, and Tab moves the focus:
  // both reach the focused control alone.
  if ((vk == VK_RETURN && !m_composition.empty()) || vk == VK_TAB) {
    Key(vk);
    return;
  }
  const bool forward = m_composition.empty() && KeyboardHook::IsForwardKey(vk);
  if (!forward && vk == VK_CONTROL) KeyboardHook::SetControlHeld(true);
  Key(vk);
  if (m_running) DialogMessage(forward ? kMsgForwardedKey : kMsgKeyDown, vk);
}

void Dialog::KeyReleased(int vk) {
  if (vk != platform::VK_SPACE || !m_spaceButton) return;
  const int id = m_spaceButton;
  m_spaceButton = 0;
  // The button acts only while it still has the focus Space pressed it in:
  // the dialog has gone on with Space still down, the release comes to no
  // button (it would reach the game's next frame as a new press).
  if (id == m_focus && m_composition.empty()) Click(id);
}

void Dialog::KeyUp(int vk) {
  if (vk == platform::VK_SHIFT) m_shiftHeld = false;
  KeyReleased(vk);
  if (m_systemWindow) return;
  if (vk == platform::VK_CONTROL) KeyboardHook::SetControlHeld(false);
  if (m_running) DialogMessage(kMsgKeyUp, vk);
}

void Dialog::DialogMessage(int message, int wParam) {
  switch (message) {
    case kMsgForwardedKey:
      DialogMessage(kMsgKeyDown, wParam);
      break;
    case kMsgKeyDown:
      OnControlKey(wParam, KeyboardHook::ControlHeld());
      break;
    default:
      break;
  }
}

// ---- the modal loop ---------------------------------------------------------------

void Dialog::Handle(const UiEvent& e) {
  switch (e.type) {
    // A press ends a drag, or an arrow's hold, whose release never came
    // (let go outside the window).
    case UiEvent::Click:
      m_lists.Release();
      ClickAt(e.x, e.y);
      break;
    case UiEvent::DoubleClick:
      m_lists.Release();
      DoubleClickAt(e.x, e.y);
      break;
    case UiEvent::Drag: PointerMoved(e.x, e.y); break;
    case UiEvent::ButtonUp:
      m_lists.Release();
      ReleaseAt(e.x, e.y);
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

void Dialog::RunScriptStep(const ScriptStep& step) {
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
}

int Dialog::DoModal(int options) {
  if (m_running) return 0;
  m_running = true;
  m_result = 0;
  m_composition.clear();
  m_shiftHeld = false;
  m_lists.Reset();
  m_mouseButton = m_spaceButton = 0;
  m_pointerOnButton = false;
  // The other windows, hidden or disabled while the dialog runs, and the
  // keyboard hook, installed by the first game dialog and removed after it.
  struct Others {
    int options;
    bool installedHook;
    Others(int o, bool hooked) : options(o), installedHook(hooked && KeyboardHook::Install()) {
      if (options & kModalHideOthers) ProgramWindows().ShowAll(false);
      if (options & kModalDisableOthers) ProgramWindows().EnableAll(false);
    }
    ~Others() {
      if (options & kModalHideOthers) ProgramWindows().ShowAll(true);
      if (options & kModalDisableOthers) ProgramWindows().EnableAll(true);
      if (installedHook) KeyboardHook::Uninstall();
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
  // Typed text goes to the dialog on top: a box over a dialog with an edit
  // turns it off while it runs, and on again for the edit underneath.
  struct TextInput {
    ModalHost& host;
    bool before;
    TextInput(ModalHost& h, bool on) : host(h), before(TextInputOn()) { Set(on); }
    ~TextInput() { Set(before); }
    void Set(bool on) {
      TextInputOn() = on;
      host.SetTextInput(on);
    }
    static bool& TextInputOn() {
      static bool on = false;
      return on;
    }
  } textInput(host, hasEdit);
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
      RunScriptStep(step);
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
  host.Present(background);
  return m_result;
}

}  // namespace ui
