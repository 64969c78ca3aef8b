// make_demo_project DIR: writes the bundled demo project into DIR (created
// when missing). Running it again gives the same files, byte for byte.
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/record.h"
#include "platform/fs.h"
#include "tools/make_demo_project/demo_project.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_demo_project DIR\n");
    return 2;
  }
  std::error_code ec;
  const std::filesystem::path dir = std::filesystem::absolute(argv[1], ec);
  std::filesystem::create_directories(dir, ec);
  if (ec || !std::filesystem::is_directory(dir)) {
    std::fprintf(stderr, "make_demo_project: cannot create %s\n", argv[1]);
    return 1;
  }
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
