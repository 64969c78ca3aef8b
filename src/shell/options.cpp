#include "shell/options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

const char* PlayerUsage() {
  return "usage: morvane-player [-C DIR] [--headless] [--frames N] [--unpaced] [--keys FILE]\n"
         "                      [--dump-frame FILE] [--state-hashes FILE] [--trace FILE]\n"
         "                      [--assume-active] [STAGEFILE]\n";
}

std::optional<PlayerOptions> ParsePlayerOptions(int argc, char** argv, std::string* error) {
  PlayerOptions o;
  auto fail = [&](const std::string& why) -> std::optional<PlayerOptions> {
    if (error) *error = why;
    return std::nullopt;
  };
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i] ? argv[i] : "";
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) return nullptr;
      (void)name;
      return argv[++i];
    };
    if (a.size() > 1 && a[0] == '-') {
      if (a == "-C") {
        const char* v = value("-C");
        if (!v) return fail("-C needs a folder");
        o.gameFolder = v;
      } else if (a == "--headless") {
        o.headless = true;
      } else if (a == "--frames") {
        const char* v = value("--frames");
        if (!v) return fail("--frames needs a number");
        char* end = nullptr;
        errno = 0;
        long long n = std::strtoll(v, &end, 10);
        if (*v == '\0' || *end != '\0' || errno != 0 || n < 1) return fail("--frames needs a positive number");
        o.frames = n;
      } else if (a == "--unpaced") {
        o.unpaced = true;
      } else if (a == "--state-hashes") {
        const char* v = value("--state-hashes");
        if (!v) return fail("--state-hashes needs a file");
        o.stateHashFile = v;
      } else if (a == "--keys") {
        const char* v = value("--keys");
        if (!v) return fail("--keys needs a file");
        o.keysFile = v;
      } else if (a == "--dump-frame") {
        const char* v = value("--dump-frame");
        if (!v) return fail("--dump-frame needs a file");
        o.dumpFrameFile = v;
      } else if (a == "--assume-active") {
        o.assumeActive = true;
      } else if (a == "--trace") {
        const char* v = value("--trace");
        if (!v) return fail("--trace needs a file");
        o.traceFile = v;
      } else {
        return fail("unknown option " + a);
      }
      continue;
    }
    if (o.testPlay) return fail("only one stage file can be given");
    o.testPlay = true;
    o.stageFile = a;
  }
  // A window shows the game in real time; only a headless run can leave the
  // wall clock out.
  if (o.unpaced && !o.headless) return fail("--unpaced needs --headless");
  return o;
}
