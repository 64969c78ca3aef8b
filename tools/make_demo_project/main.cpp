// make_demo_project DIR: writes the bundled demo project into DIR (created
// when missing). Running it again gives the same files, byte for byte.
// There is no default folder: nothing is written unless DIR is given.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/record.h"
#include "platform/fs.h"
#include "tools/make_demo_project/demo_project.h"

namespace {

constexpr const char* kUsage =
    "usage: make_demo_project [--help] [--] DIR\n"
    "  DIR     the folder the demo project is written into (made when missing)\n"
    "  --help  print this text and write nothing\n"
    "  --      the end of the options (a DIR after it may start with a dash)\n";

}  // namespace

// Parses the arguments: after "--" nothing counts as an option, and a lone "-" is taken as a
// folder because an option needs a second character. It exits with 0 for help, 2 for usage errors
// and 1 when the folder or the project cannot be written.
int main(int argc, char** argv) {
  const char* folder = nullptr;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (options && std::strcmp(a, "--") == 0) {
      options = false;
    } else if (options && std::strcmp(a, "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (options && a[0] == '-' && a[1] != '\0') {
      std::fprintf(stderr, "make_demo_project: unknown option %s\n%s", a, kUsage);
      return 2;
    } else if (folder) {
      std::fprintf(stderr, "make_demo_project: one folder only (%s, %s)\n%s", folder, a, kUsage);
      return 2;
    } else {
      folder = a;
    }
  }
  // An empty DIR is rejected just like a missing one.
  if (!folder || !*folder) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::error_code ec;
  const std::filesystem::path dir = std::filesystem::absolute(folder, ec);
  std::filesystem::create_directories(dir, ec);
  // The is_directory check also catches a path that already exists as a plain file.
  if (ec || !std::filesystem::is_directory(dir)) {
    std::fprintf(stderr, "make_demo_project: cannot create %s\n", folder);
    return 1;
  }
  // The writer runs only after the work root is set to dir and the record globals are set up, and
  // it reports its failure through error.
  platform::SetWorkRoot(dir);
  InitRecordGlobals();
  std::string error;
  if (!demo::WriteDemoProject(&error)) {
    std::fprintf(stderr, "make_demo_project: %s\n", error.c_str());
    return 1;
  }
  std::printf("demo project written to %s\n", dir.string().c_str());
  return 0;
}
