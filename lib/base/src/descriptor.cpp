/*
 * Writes a whole buffer in a loop, sleeping in poll while a non-blocking descriptor is full, and
 * turns a failure's number into text.
 */
#include "tarnel/descriptor.h"

#include <poll.h>

#include <cerrno>

#include "tarnel/os_error.h"

namespace tarnel {
namespace {

Result<void, int> wait_until_writable(int fd) {
  pollfd entry{fd, POLLOUT, 0};
  while (::poll(&entry, 1, -1) < 0) {
    if (errno != EINTR) return fail(errno);
  }
  // An error or hang-up also ends the wait; the next write then reports it.
  return {};
}

}  // namespace

Result<void, int> write_whole(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      // If 3 of 10 bytes were taken, the next round offers the last 7.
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
