#include "ui/edit_rules.h"

#include <algorithm>

#include "core/paths.h"

namespace ui {
namespace {

// The start of the character that ends at `end`, scanning from `from` (a
// character boundary) so a trail byte is never taken for a lead byte.
std::size_t PrevCharStart(const std::string& s, std::size_t from, std::size_t end) {
  std::size_t p = from, last = from;
  while (p < end) {
    last = p;
    p += (p + 1 < s.size() && IsDbcsPair(s.data() + p)) ? 2 : 1;
  }
  return last;
}

// Cuts whole characters from the end of s until it measures at most max.
std::string CutToLength(const EditLimits& lim, std::string s, int max) {
  int guard = 0;
  while (!s.empty() && EditLineLength(lim, s) > max && guard++ < 999999) {
    s.erase(PrevCharStart(s, 0, s.size()));
  }
  return s;
}

}  // namespace

int EditLineLength(const EditLimits& limits, const std::string& line) {
  return limits.countChars ? CountChars(line) : static_cast<int>(line.size());
}

int EditLineCount(const std::string& text) {
  if (text.empty()) return 0;
  return 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

std::size_t FitBytes(const std::string& text, int cchMax) {
  cchMax = std::clamp(cchMax, 1, 5120);
  const std::size_t room = static_cast<std::size_t>(cchMax - 1);
  if (text.size() <= room) return text.size();
  std::size_t p = 0;
  for (;;) {
    std::size_t step = (p + 1 < text.size() && IsDbcsPair(text.data() + p)) ? 2 : 1;
    if (p + step > room) return p;
    p += step;
  }
}

EditUpdateResult EditUpdate(const EditLimits& lim, const EditUpdateInput& in) {
  std::string text = in.now.text;
  int selStart = in.now.selStart, selEnd = in.now.selEnd;

  if (lim.maxLines > 0 || lim.maxPerLine > 0) {
    bool refused = false;
    // Backspace that joins a line onto a previous line already at its limit is refused.
    const std::string& last = in.lastAccepted;
    if (in.backspaceDown && selStart == selEnd && last.size() == text.size() + 2 &&
        EditLineCount(last) > EditLineCount(text) && lim.maxPerLine > 0) {
      std::string head = last.substr(0, std::min<std::size_t>(static_cast<std::size_t>(std::max(selStart, 0)), last.size()));
      const std::size_t lf = head.rfind('\n');
      if (lf != std::string::npos) head.erase(0, lf + 1);
      if (EditLineLength(lim, head) >= lim.maxPerLine) {
        text = last;
        refused = true;
      }
    }
    if (!refused && lim.maxLines > 0 && lim.maxPerLine > 0) {
      // Wrap: an over-long line keeps what fits, its tail moves to the start
      // of the next line (which the next pass checks in turn).
      std::size_t pos = 0;
      for (int k = 0; k < lim.maxLines && pos <= text.size(); ++k) {
        std::size_t lineEnd = text.find('\r', pos);
        if (lineEnd == std::string::npos) lineEnd = text.size();
        const std::string line = text.substr(pos, lineEnd - pos);
        if (EditLineLength(lim, line) > lim.maxPerLine) {
          const std::size_t cut = pos + CutToLength(lim, line, lim.maxPerLine).size();
          const std::size_t tail = lineEnd - cut;
          text.insert(cut, "\r\n");
          if (selStart >= static_cast<int>(cut)) selStart += 2;
          if (selEnd >= static_cast<int>(cut)) selEnd += 2;
          const std::size_t join = text.find("\r\n", cut + 2 + tail);
          if (join != std::string::npos) {
            text.erase(join, 2);
            // A caret behind the joined line end moves with the text.
            if (selStart > static_cast<int>(join)) selStart = std::max(static_cast<int>(join), selStart - 2);
            if (selEnd > static_cast<int>(join)) selEnd = std::max(static_cast<int>(join), selEnd - 2);
          }
          lineEnd = cut;
        }
        const std::size_t next = text.find("\r\n", lineEnd);
        if (next == std::string::npos) break;
        pos = next + 2;
      }
    }
    if (!refused && lim.maxLines > 0 && EditLineCount(text) > lim.maxLines) {
      if (in.pushing) {
        text = lim.maxPerLine > 0 ? CutToLength(lim, last, lim.maxPerLine) : last;
      } else {
        text = last;
      }
    }
  }

  // A selection never rests between "\r" and "\n" and stays inside the text.
  auto fix = [&](int p) {
    p = std::clamp(p, 0, static_cast<int>(text.size()));
    if (p < static_cast<int>(text.size()) && text[static_cast<std::size_t>(p)] == '\n') ++p;
    return p;
  };
  EditUpdateResult r;
  r.state.text = text;
  r.state.selStart = fix(selStart);
  r.state.selEnd = fix(selEnd);
  r.setSelection = !in.pushing;
  return r;
}

}  // namespace ui
