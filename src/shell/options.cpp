/*
 * Turns the command line into PlayerOptions in one pass over argv and supplies the usage text.
 * Each flag sets its field, and a flag that takes a value reads the following argument through the
 * value helper. The first failure stops the parse and puts its reason in *error when error is
 * given.
 */
#include "shell/options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

const char* PlayerUsage() {
  return "usage: morvane-player [OPTION...] [STAGEFILE]\n"
         "  -C DIR               the game folder (default: the current folder)\n"
         "  --headless           no window and no sound device\n"
         "  --frames N           close after N frames\n"
         "  --unpaced            with --headless: frames follow one another without waiting\n"
         "  --keys FILE          scripted keys, lines \"FRAME KEY...\"\n"
         "  --dump-frame FILE    write the last frame as an image at the end\n"
         "  --state-hashes FILE  write the stage's state hash after every frame\n"
         "  --trace FILE         write a line per event of the stage's life\n"
         "  --assume-active      behave as the active window even without focus\n"
         "  --help               print this text and end\n"
         "  STAGEFILE            test-play that stage of the game folder\n";
}

std::optional<PlayerOptions> ParsePlayerOptions(int argc, char** argv, std::string* error) {
  PlayerOptions o;
  auto fail = [&](const std::string& why) -> std::optional<PlayerOptions> {
    if (error) *error = why;
    return std::nullopt;
  };
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i] ? argv[i] : "";
    // An option's value is the next argument, unless that is an option
    // itself: "-C --headless" lacks its folder.
    auto value = [&]() -> const char* {
      if (i + 1 >= argc || !argv[i + 1]) return nullptr;
      const char* next = argv[i + 1];
      // A lone "-" does not count as an option here, so "-C -" takes "-" as the folder.
      if (next[0] == '-' && next[1] != '\0') return nullptr;
      // The pre-increment consumes the value, so the loop's own ++i then moves past it.
      return argv[++i];
    };
    // A lone "-" fails this test and falls through to become the stage file.
    if (a.size() > 1 && a[0] == '-') {
      if (a == "--help") {
        o.help = true;
        // Returning at once means arguments after --help are never checked: "--help --bogus" still
        // succeeds.
        return o;
      } else if (a == "-C") {
        const char* v = value();
        if (!v) return fail("-C needs a folder");
        o.gameFolder = v;
      } else if (a == "--headless") {
        o.headless = true;
      } else if (a == "--frames") {
        const char* v = value();
        if (!v) return fail("--frames needs a number");
        char* end = nullptr;
        errno = 0;
        long long n = std::strtoll(v, &end, 10);
        // Refuses empty text, trailing characters ("12x"), overflow (errno set to ERANGE) and
        // values below 1 ("0"), while "12" gives 12.
        if (*v == '\0' || *end != '\0' || errno != 0 || n < 1) return fail("--frames needs a positive number");
        o.frames = n;
      } else if (a == "--unpaced") {
        o.unpaced = true;
      } else if (a == "--state-hashes") {
        const char* v = value();
        if (!v) return fail("--state-hashes needs a file");
        o.stateHashFile = v;
      } else if (a == "--keys") {
        const char* v = value();
        if (!v) return fail("--keys needs a file");
        o.keysFile = v;
        o.keysGiven = true;
      } else if (a == "--dump-frame") {
        const char* v = value();
        if (!v) return fail("--dump-frame needs a file");
        o.dumpFrameFile = v;
      } else if (a == "--assume-active") {
        o.assumeActive = true;
      } else if (a == "--trace") {
        const char* v = value();
        if (!v) return fail("--trace needs a file");
        o.traceFile = v;
      } else {
        return fail("unknown option " + a);
      }
      continue;
    }
    // A second stage argument fails. An empty argument still counts as a stage, which is why
    // testPlay is kept apart from stageFile.
    if (o.testPlay) return fail("only one stage file can be given");
    o.testPlay = true;
    o.stageFile = a;
  }
  // A window shows the game in real time; only a headless run can leave the
  // wall clock out.
  if (o.unpaced && !o.headless) return fail("--unpaced needs --headless");
  // The --unpaced check runs after the loop, so argument order does not matter: "--unpaced
  // --headless" is accepted.
  return o;
}
