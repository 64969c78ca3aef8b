// renameat2 as a file system that takes no rename flags answers it (NFS,
// many FUSE file systems): any flag is refused with EINVAL, a plain rename
// goes through. Preloaded into the player, it shows how the player names
// what it makes on such a file system. Each refusal says so on standard
// error, so that a check knows the refusal was met.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) noexcept {
  if (flags != 0) {
    static const char kSaid[] = "renameat2: rename flags refused (EINVAL)\n";
    (void)!::write(2, kSaid, sizeof kSaid - 1);
    errno = EINVAL;
    return -1;
  }
  return ::renameat(fromDir, from, toDir, to);
}
