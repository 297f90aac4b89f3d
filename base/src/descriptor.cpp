/*
 * Writes bytes to a descriptor until none are left, and holds one directory open across
 * consecutive paths inside it. enter() only remembers a directory the first time and opens it when
 * the next path names it again. Failures travel as errno values, where 0 stands for a write that
 * took nothing, and write_failure_text() words them.
 */
#include "tarnel/base/descriptor.h"

#include <fcntl.h>
#include <poll.h>

#include <cerrno>

#include "tarnel/base/os_error.h"
#include "tarnel/base/path.h"

namespace tarnel {
namespace {

Result<void, int> wait_until_writable(int fd) {
  pollfd entry{fd, POLLOUT, 0};
  while (::poll(&entry, 1, -1) < 0) {
    if (errno != EINTR) return fail(errno);
  }
  return {};
}

}  // namespace

std::optional<std::string_view> HeldDirectory::enter(std::string_view path, int& fd) {
  fd = -1;
  const auto name = file_name(path);
  const auto directory = parent_path(path);
  // The sizes must add up to exactly directory, one slash and name: "a/b" gives 1 + 1 + 1 = 3,
  // while "a//b", "a/b/" and "/b" are turned away.
  if (!name || !directory || directory->empty() || path.find('\0') != std::string_view::npos ||
      directory->size() + 1 + name->size() != path.size() || path[directory->size()] != '/') {
    path_.clear();
    fd_.reset();
    tried_ = false;
    return std::nullopt;
  }
  if (*directory != path_) {
    path_.assign(*directory);
    fd_.reset();
    tried_ = false;
  } else if (!tried_) {
    // Set before opening, so a failed open is not repeated until drop() or a different directory
    // clears it.
    tried_ = true;
    while (!fd_.valid()) {
      fd_ = FileDescriptor(::open(path_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (!fd_.valid() && errno != EINTR) break;
    }
  }
  fd = fd_.get();
  return name;
}

void HeldDirectory::drop() {
  fd_.reset();
  tried_ = false;
}

Result<void, int> write_whole(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written == 0) {
      return fail(0);
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (auto ready = wait_until_writable(fd); !ready) return ready;
    } else if (errno != EINTR) {
      return fail(errno);
    }
  }
  return {};
}

std::string write_failure_text(int error_number) {
  return error_number == 0 ? std::string(kWriteZeroText) : os_error_text(error_number);
}

}  // namespace tarnel
