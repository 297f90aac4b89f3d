// Loaded into tarnel-serve with LD_PRELOAD: inotify_add_watch fails with ENOSPC, as at the system's
// limit of watches (fs.inotify.max_user_watches), once it has added TARNEL_TEST_WATCH_LIMIT watches, and
// for every path that begins with TARNEL_TEST_WATCH_REFUSED (a folder that cannot be watched).
// A low system limit cannot be set without privileges, and would touch every other program.
#include <dlfcn.h>
#include <sys/inotify.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int inotify_add_watch(int fd, const char* path, std::uint32_t mask) {
  using AddWatch = int (*)(int, const char*, std::uint32_t);
  static const auto real = reinterpret_cast<AddWatch>(dlsym(RTLD_NEXT, "inotify_add_watch"));
  static const long limit = [] {
    const char* text = std::getenv("TARNEL_TEST_WATCH_LIMIT");
    return text != nullptr ? std::atol(text) : -1;
  }();
  static const char* const refused = std::getenv("TARNEL_TEST_WATCH_REFUSED");
  static std::atomic<long> added{0};
  if ((limit >= 0 && added >= limit) ||
      (refused != nullptr && *refused != '\0' && std::strncmp(path, refused, std::strlen(refused)) == 0)) {
    errno = ENOSPC;
    return -1;
  }
  const int watch = real(fd, path, mask);
  if (watch >= 0) ++added;
  return watch;
}
