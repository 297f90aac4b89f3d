/*
 * Wraps stat, lstat and open so that failures come back as values and an opened descriptor has an
 * owner at once. A path with a NUL byte is refused before the system sees it, since the call would
 * stop reading there.
 */
#include "system.h"

#include <fcntl.h>

#include <cerrno>

namespace tarnel::fs::detail {

SystemResult<struct stat> status_of(std::string_view path, bool follow_links) {
  const auto text = c_path(path);
  if (!text) return nul_in_path();
  struct stat status {};
  const int rc = follow_links ? ::stat(text->c_str(), &status) : ::lstat(text->c_str(), &status);
  if (rc != 0) return system_failure(errno);
  return status;
}

SystemResult<FileDescriptor> open_path(std::string_view path, int flags, mode_t mode) {
  const auto text = c_path(path);
  if (!text) return nul_in_path();
  for (;;) {
    const int fd = ::open(text->c_str(), flags | O_CLOEXEC, mode);
    if (fd >= 0) return FileDescriptor(fd);
    if (errno != EINTR) return system_failure(errno);
  }
}

}  // namespace tarnel::fs::detail
