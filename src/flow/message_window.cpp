/*
 * Turns message text with '#' codes into display text, formatting variable values and recording
 * the cell of each choice code, and drives the on-screen message objects. Reinit gives a
 * MessageObject its environment. Init then lays the text out once, measures it and renders it onto
 * a surface that it adds to the environment's surface list and that ReleaseSurface removes. Each
 * frame, Draw counts the display time down, re-lays out refreshing text, gets the place from
 * Position and blits the text with its choice cursor, or a rising 16×16 icon. Draw returns 1 once
 * the message is done.
 */
#include "flow/message_window.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "core/numeric.h"
#include "core/report.h"
#include "gfx/font.h"
#include "gfx/gfx.h"
#include "platform/text.h"
#include "stage/chara.h"
#include "stage/stage_view.h"

namespace {

// Choice values stored in entries are clamped to ±999999.
constexpr std::int32_t kValueLimit = 999999;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Reads decimal digits at text[i...], saturating at INT_MAX; false when none.
bool ReadNumber(const std::string& t, std::size_t& i, std::int32_t& out) {
  if (i >= t.size() || !IsDigit(t[i])) return false;
  std::int64_t v = 0;
  while (i < t.size() && IsDigit(t[i])) {
    v = v * 10 + (t[i] - '0');
    if (v > INT_MAX) v = INT_MAX;
    ++i;
  }
  out = static_cast<std::int32_t>(v);
  return true;
}

// A missing list has size 0, so every index into it counts as out of range.
int Size(const CheckedArray<std::int32_t>* list) { return list ? static_cast<int>(list->size()) : 0; }

// The value formatted for a variable code.
std::string FormatCodeValue(std::int32_t value, int minWidth, bool plus, bool zeros) {
  // The value is widened before negating, so INT_MIN has a magnitude. For value 7, width 3, no
  // zeros, the digits "007" become "  7"; the last digit is always kept, so 0 prints "0"; plus
  // gives "+  7" and -7 gives "-  7".
  const std::int64_t v = value;
  const std::int64_t mag = v < 0 ? -v : v;
  std::string digits = std::to_string(mag);
  if (static_cast<int>(digits.size()) < minWidth) digits.insert(0, static_cast<std::size_t>(minWidth) - digits.size(), '0');
  if (!zeros) {
    for (std::size_t k = 0; k + 1 < digits.size() && digits[k] == '0'; ++k) digits[k] = ' ';
  }
  if (v < 0) return "-" + digits;
  if (plus) return "+" + digits;
  return digits;
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

std::string LayoutMessageText(const std::string& text, int varCodes, int choiceCodes,
                              std::vector<ChoiceEntry>* entries, int refresh, const MessageVars& vars) {
  // x and y follow each output character in 16-pixel cells, and a two-byte character takes one
  // cell. Only choice entries use them.
  std::string out;
  int x = 0, y = 0;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const char ch = text[i];
    if (platform::IsSjisLead(static_cast<unsigned char>(ch)) && i + 1 < n) {
      out.append(text, i, 2);
      i += 2;
      x += 16;
      continue;
    }
    if (ch == '\n') {
      out.push_back(ch);
      ++i;
      x = 0;
      y += 16;
      continue;
    }
    if (ch != '#' || i + 1 >= n) {
      out.push_back(ch);
      ++i;
      x += 16;
      continue;
    }
    // A code: letter, digits, optional "_" suffix, optional ".".
    const char letter = Upper(text[i + 1]);
    // Only C, S, V and F (variables) and R (choice) are codes. They are replaced only when digits
    // follow and varCodes or choiceCodes is on; otherwise the '#' stays as text.
    const bool isVar = letter == 'C' || letter == 'S' || letter == 'V' || letter == 'F';
    const bool isChoice = letter == 'R';
    std::size_t j = i + 2;
    std::int32_t number = 0;
    if ((!isVar && !isChoice) || !ReadNumber(text, j, number) || (isVar && !varCodes) ||
        (isChoice && !choiceCodes)) {
      out.push_back(ch);  // an ordinary '#'
      ++i;
      x += 16;
      continue;
    }
    int minWidth = 0;
    bool plus = false, zeros = false;
    int choiceKind = kChoicePlain;
    std::int32_t choiceIndex = 0;
    // Variable suffixes may mix a width digit (the last one wins), P for a plus sign and Z for
    // zeros, as in "#V3_4Z". A choice takes D, or C/S/V/F with an index that defaults to 1.
    if (j < n && text[j] == '_') {
      ++j;
      if (isVar) {
        while (j < n) {
          const char s = Upper(text[j]);
          if (IsDigit(s)) minWidth = s - '0';
          else if (s == 'P') plus = true;
          else if (s == 'Z') zeros = true;
          else break;
          ++j;
        }
      } else if (j < n) {
        const char s = Upper(text[j]);
        if (s == 'D') {
          choiceKind = kChoiceDefault;
          ++j;
        } else if (s == 'C' || s == 'S' || s == 'V' || s == 'F') {
          choiceKind = s == 'C' ? kChoiceCommon : s == 'S' ? kChoiceStage : s == 'V' ? kChoiceChara : kChoiceFlow;
          ++j;
          if (!ReadNumber(text, j, choiceIndex)) choiceIndex = 1;
        }
      }
    }
    std::string replacement;
    if (isVar) {
      // While refreshing, the character and flow lists are gone (Init drops them), so their codes
      // show "?".
      if (refresh && (letter == 'V' || letter == 'F')) {
        replacement = "?";
      } else {
        const CheckedArray<std::int32_t>* list = letter == 'C' ? vars.common : letter == 'S' ? vars.stage : vars.chara;
        std::int32_t value = 0;
        bool ok = false;
        if (letter == 'F') {
          // F reads only the two flow values, with number 1 or 2 giving index 0 or 1. The other
          // lists accept 1..size-1, so entry 0 is never shown.
          ok = vars.flow && number >= 1 && number <= 2;
          if (ok) value = vars.flow[number - 1];
        } else {
          ok = number >= 1 && number < Size(list);
          if (ok) value = (*list)[static_cast<std::size_t>(number)];
        }
        if (!ok) {  // an index out of range leaves the code as text
          out.push_back(ch);
          ++i;
          x += 16;
          continue;
        }
        replacement = FormatCodeValue(value, minWidth, plus, zeros);
      }
    } else {
      // A choice code becomes one blank cell, where Draw later puts the cursor.
      replacement = " ";
      if (entries) {
        // Preselecting variables are clamped to the lists that exist.
        switch (choiceKind) {
          // Clamping is to 1..size-1, and max keeps the range valid for lists shorter than two.
          // For a 100-entry common list, index 250 becomes 99.
          case kChoiceCommon: choiceIndex = Clamp(choiceIndex, 1, std::max(1, Size(vars.common) - 1)); break;
          case kChoiceStage: choiceIndex = Clamp(choiceIndex, 1, std::max(1, Size(vars.stage) - 1)); break;
          case kChoiceChara: choiceIndex = Clamp(choiceIndex, 1, std::max(1, Size(vars.chara) - 1)); break;
          case kChoiceFlow: choiceIndex = Clamp(choiceIndex, 1, 2); break;
          default: break;
        }
        ChoiceEntry e;
        // The entry records the cell where the code began, relative to the text's top-left.
        e.v[kChoiceX] = x;
        e.v[kChoiceY] = y;
        e.v[kChoiceValue] = Clamp(number, -kValueLimit, kValueLimit);
        e.v[kChoiceKind] = choiceKind;
        e.v[kChoiceIndex] = choiceKind >= kChoiceCommon ? choiceIndex : 0;
        entries->push_back(e);
      }
    }
    out += replacement;
    x += 16 * static_cast<int>(replacement.size());
    // A trailing '.' ends the code and is dropped, so "#V1.5" shows the value followed by a 5.
    if (j < n && text[j] == '.') ++j;
    i = j;
  }
  return out;
}

void InitDisplayRequest(DisplayRequest& r, int kind, int keyWait, int countdown, int noLock,
                        const std::vector<ChoiceEntry>* entries) {
  r.kind = kind;
  r.waitKey = keyWait;
  r.frames = countdown;
  r.reserved = 0;
  if (entries) r.choices = *entries;
  else r.choices.clear();
  r.choiceCount = static_cast<std::int32_t>(r.choices.size());
  // A 20-frame key delay applies only when waiting for a key on kind 1 without noLock.
  r.keyDelay = (keyWait && kind == 1 && !noLock) ? 20 : 0;
}

// Kind 0 draws nothing: Draw only counts frames down, also while frozen. With frames 3, the fourth
// call returns 1.
MessageParams GameWaitMessage(int frames) {
  MessageParams p;
  p.kind = 0;
  p.displayMode = 2;
  p.remainingFrames = frames;
  p.fixed = 1;
  p.countDuringWaits = 1;
  return p;
}

MessageObject::~MessageObject() { ReleaseSurface(); }

void MessageObject::ReleaseSurface() {
  if (m_pSurface && m_Env.surfaces) m_Env.surfaces->Remove(m_pSurface);
  m_pSurface = nullptr;
}

// Without a font, each character or two-byte pair is 16×16. "AB\nCDE" gives 48×32, and the 2-pixel
// border makes it 50×34 before clamping.
void MessageObject::Measure(const MessageEnv& env, const std::string& text, int& w, int& h) {
  int size[2] = {0, 0};
  if (env.font) {
    env.font->MeasureText(size, text);
  } else {
    int cols = 0, widest = 0, lines = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') {
        widest = std::max(widest, cols);
        cols = 0;
        ++lines;
        continue;
      }
      if (platform::IsSjisLead(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ++i;
      ++cols;
    }
    size[0] = std::max(widest, cols) * 16;
    size[1] = lines * 16;
  }
  w = Clamp(size[0] + 2, 0, kMaxMessageWidth);
  h = Clamp(size[1] + 2, 0, kMaxMessageHeight);
}

// The environment must be set first, because Init reads its variables and surfaces.
void MessageObject::Reinit(const MessageEnv& env, const MessageParams& p, std::vector<ChoiceEntry>* entriesOut) {
  m_Env = env;
  Init(p, entriesOut);
}

void MessageObject::Init(const MessageParams& p, std::vector<ChoiceEntry>* entriesOut) {
  m_P = p;
  m_nKind = p.kind;
  m_strSource = p.text;
  m_nRemaining = p.remainingFrames;
  m_bPositionTaken = 0;
  m_nStoredX = m_nStoredY = 0;
  m_byOpening = (p.displayMode == 0 && !p.followUp) ? 1 : 0;
  m_dOpening = 0;
  // Kinds other than 1 keep the raw text and a 16×16 size, and get no surface.
  if (p.kind != 1) {
    m_strText = p.text;
    m_nWidth = m_nHeight = 16;
    return;
  }
  const int choices = HasChoices();
  std::vector<ChoiceEntry> entries;
  // The entries are collected only when the message has choices; without codes or choices the text
  // is used as given.
  m_strText = (p.varCodes || choices)
                  ? LayoutMessageText(p.text, p.varCodes, choices, choices ? &entries : nullptr, 0, m_Env.vars)
                  : p.text;
  if (entriesOut) *entriesOut = entries;
  // The character and flow of the command are read only here: the message
  // may outlive them (a refresh prints "?" for their codes).
  m_Env.vars.chara = nullptr;
  m_Env.vars.flow = nullptr;
  // Every Init renders onto a surface of its own, also when a message
  // replaced by its id keeps its place and size: the 8-bit screen renders
  // without clearing, and the old text would show through the new.
  Measure(m_Env, m_strText, m_nWidth, m_nHeight);
  ReleaseSurface();
  CreateSurface();
  Render();
}

void MessageObject::CreateSurface() {
  if (!m_Env.surfaces || m_nWidth <= 0 || m_nHeight <= 0) return;
  // DirectDraw: in system memory once less than a fifth of the video memory is free.
  const int ddMemory = VideoMemoryLow() ? 1 : 0;
  if (!m_Env.surfaces->Add(m_nWidth, m_nHeight, 1, ddMemory, DTMEMORYTYPE_VIDEO_RT, 0)) {
    ReportPrintf("message surface %d x %d could not be made", m_nWidth, m_nHeight);
    m_Env.surfaces->Remove(&m_Env.surfaces->surfaces.back());
    RequestFatalClose();
    return;
  }
  // Add appends, so the new surface is the list's last element.
  m_pSurface = &m_Env.surfaces->surfaces.back();
}

void MessageObject::Render() {
  if (!m_pSurface) return;
  if (!m_Env.dd8) DDFill(m_pSurface, 0);
  if (!m_Env.font) return;
  // The one-pixel inset matches the 2 pixels that Measure adds.
  if (m_P.windowFrame)
    m_Env.font->DrawTextWindow(m_pSurface, 1, 1, m_nWidth - 2, m_nHeight - 2, m_strText, 0);
  else
    m_Env.font->Draw(m_pSurface, 1, 1, m_strText, 0);
}

bool MessageObject::Position(int& x, int& y) {
  const int W = m_nWidth, H = m_nHeight;
  const int ox = m_P.offsetX, oy = m_P.offsetY, px = m_P.x, py = m_P.y;
  const int unit = m_P.positionUnit;
  StageView* v = m_Env.view;
  const double sx = v ? v->m_AxisX.m_dPos : 0, sy = v ? v->m_AxisY.m_dPos : 0;
  const int mx = v ? v->m_AxisX.m_nMargin : 0, my = v ? v->m_AxisY.m_nMargin : 0;
  const int mode = m_P.positionMode;
  switch (mode) {
    // Modes 1–6 follow the owner's screen rectangle: 1/4 above it, 2/5 one pixel below and the
    // rest centred. A missing owner fails, and Draw then ends the message.
    case 1: case 2: case 3: case 4: case 5: case 6: {
      Chara* o = v ? v->FindStageObjectById(m_P.ownerId) : nullptr;
      if (!o) return false;
      const int left = o->m_rcScreen[0], top = o->m_rcScreen[1], ow = o->m_nDrawW, oh = o->m_nDrawH;
      x = left + ow / 2 - W / 2 + ox;
      if (mode == 1 || mode == 4) y = top - H + oy;
      else if (mode == 2 || mode == 5) y = top + oh + 1 + oy;
      else y = top + oh / 2 - H / 2 + oy;
      break;
    }
    case 7:
      // Unit 0 counts 32-pixel tiles, and mode 8 adds half a tile to centre on it. Modes 9/10
      // subtract the scroll position so the message follows the stage.
      x = unit == 0 ? px * 32 + ox : px + ox;
      y = unit == 0 ? py * 32 + oy : py + oy;
      break;
    case 8:
      x = unit == 0 ? px * 32 + ox - W / 2 + 16 : px + ox - W / 2;
      y = unit == 0 ? py * 32 + oy - H / 2 + 16 : py + oy - H / 2;
      break;
    case 9:
    case 10:
      x = unit == 0 ? TruncToInt((mx + px) * 32 + ox - sx) : TruncToInt(mx * 32 + ox + px - sx);
      y = unit == 0 ? TruncToInt((my + py) * 32 + oy - sy) : TruncToInt(my * 32 + oy + py - sy);
      if (mode == 10) {
        x -= W / 2;
        y -= H / 2;
        if (unit == 0) {
          x += 16;
          y += 16;
        }
      }
      break;
    default:
      // Other modes are centred on a 640×480 screen, moved by the offsets.
      x = ox - W / 2 + 320;
      y = oy - H / 2 + 240;
      break;
  }
  // The fixed rule.
  const bool screenMode = mode == 0 || mode == 7 || mode == 8 || mode > 10 || mode < 0;
  // Unless fixed, a screen position is stored once in stage terms and scrolled each frame. For
  // example, x 100 at scroll 50 is stored as 150 and drawn at 70 once the scroll reaches 80.
  // Stage-relative modes that are fixed freeze their first position instead.
  if (screenMode) {
    if (!m_P.fixed) {
      if (!m_bPositionTaken) {
        m_bPositionTaken = 1;
        m_nStoredX = TruncToInt(sx + 0.5 + x);
        m_nStoredY = TruncToInt(sy + 0.5 + y);
      }
      x = TruncToInt(m_nStoredX - (sx - 0.5));
      y = TruncToInt(m_nStoredY - (sy - 0.5));
    }
  } else if (m_P.fixed) {
    if (!m_bPositionTaken) {
      m_bPositionTaken = 1;
      m_nStoredX = x;
      m_nStoredY = y;
    }
    x = m_nStoredX;
    y = m_nStoredY;
  }
  // Keeps the message within 640×480, with its top at row 20 or below.
  if (m_P.keepOnScreen) {
    if (x < 0) x = 0;
    if (x + W > 638) x = 640 - W;
    if (y <= 19) y = 20;
    if (y + H > 478) y = 480 - H;
  }
  return true;
}

int MessageObject::Draw(DDSURFACEDATA* dst, int frozen) {
  if (m_P.displayMode == 2) {
    if (!(frozen && !m_P.countDuringWaits)) --m_nRemaining;
    if (m_nRemaining < 0) {
      ReleaseSurface();
      return 1;
    }
  }
  if (m_nKind == 0) return 0;
  // Refreshing text is laid out again on frames where the shared counter is a multiple of
  // refreshInterval. It is rendered only when the text changed.
  if (m_nKind == 1 && m_P.refresh && m_P.refreshInterval != 0 && m_P.varCodes && m_Env.frameCounter &&
      *m_Env.frameCounter % m_P.refreshInterval == 0) {
    std::string t = LayoutMessageText(m_strSource, 1, HasChoices(), nullptr, 1, m_Env.vars);
    if (t != m_strText) {
      m_strText = t;
      int w = 0, h = 0;
      Measure(m_Env, m_strText, w, h);
      // The 8-bit screen renders without clearing: the new text goes onto a
      // surface of its own there, or the old one would show through it.
      if (w != m_nWidth || h != m_nHeight || m_Env.dd8) {
        ReleaseSurface();
        m_nWidth = w;
        m_nHeight = h;
        CreateSurface();
      }
      Render();
    }
  }
  int x = 0, y = 0;
  if (!Position(x, y)) {
    ReleaseSurface();
    return 1;
  }
  m_nDrawX = x;
  m_nDrawY = y;
  if (m_nKind == 1) {
    if (m_pSurface && m_pSurface->bLost) {
      m_pSurface->bLost = 0;
      // The 8-bit screen renders without clearing: a lost surface comes back
      // with what it held undefined, so the text goes onto a fresh one.
      if (m_Env.dd8) {
        ReleaseSurface();
        CreateSurface();
      }
      Render();
    }
    if (m_strText.empty() || !m_pSurface) return 0;
    // For the first 19 calls, only a window grows from the centre by 5% a step (up to 0.9 of full
    // size). The text appears from the 20th call.
    if (m_byOpening && m_dOpening + 1 < 20) {
      const double s = m_dOpening * 0.05;
      if (m_P.windowFrame && m_Env.font) {
        const int w = TruncToInt(s * m_nWidth), h = TruncToInt(s * m_nHeight);
        m_Env.font->DrawWindow(dst, x + m_nWidth / 2 - w / 2, y + m_nHeight / 2 - h / 2, w, h);
      }
      m_dOpening += 1;
      return 0;
    }
    DDBltFast(dst, x, y, m_nWidth, m_nHeight, m_pSurface, 0, 0, 1);
    const DisplayRequest* r = m_Env.request;
    // The cursor only at an entry that exists (a message with choices but no
    // wait has none), and never on a message whose display mode has no choices.
    if (HasChoices() && r && m_Env.accessory && r->chosen >= 0 &&
        r->chosen < static_cast<int>(r->choices.size())) {
      const ChoiceEntry& e = r->choices[static_cast<std::size_t>(r->chosen)];
      DDBltFast(dst, x + e.v[kChoiceX], y + e.v[kChoiceY], 16, 16, m_Env.accessory, 64, 0, 1);
    }
    return 0;
  }
  // Icons rise by (30 - remaining)/4 pixels: at 30 frames left they sit at y, and at 10 left they
  // are 5 pixels up.
  const int rise = y - ((30 - m_nRemaining) >> 2);
  m_nDrawY = rise;
  if (m_nKind == 2) {
    // The graphic cell of a taken item, in its 16 x 16 preview form.
    if (auto* scene = dynamic_cast<StageScene*>(m_Env.view))
      scene->DrawGraphicCell16(dst, x, rise, m_P.graphicKind, m_P.sheet, m_P.cell);
  } else if (m_nKind == 3 && m_Env.accessory) {
    // The icon is the accessory image's 16×16 cell at (0,48).
    DDBltFast(dst, x, rise, 16, 16, m_Env.accessory, 0, 48, 1);
  }
  return 0;
}
