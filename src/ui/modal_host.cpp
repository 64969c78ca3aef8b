/*
 * Holds the process's modal host, falling back to a headless built-in one that takes no events and
 * hands back an opaque black screen-sized frame, and turns typed UTF-8 into Shift-JIS one
 * character at a time.
 */
#include "ui/modal_host.h"

#include "platform/clock.h"
#include "platform/text.h"
#include "ui/dialog_template.h"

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

}  // namespace

std::uint32_t ModalHost::NowMs() { return platform::NowMs(); }

ModalHost& CurrentModalHost() { return g_host ? *g_host : Builtin(); }
void SetModalHost(ModalHost* host) { g_host = host; }

std::string InputToSjis(const std::string& utf8) {
  std::string out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    // The length comes from the lead byte, and a stray byte goes alone; a sequence cut off at the
    // end ends the conversion.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    if (i + n > utf8.size()) break;
    const std::string one = utf8.substr(i, n);
    i += n;
    // A typed '?' is kept here, since a '?' from the conversion marks a lost character.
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

}  // namespace ui
