#include "tarnel/cli/report.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "tarnel/descriptor.h"
#include "tarnel/os_error.h"

namespace tarnel::cli {
namespace {

bool is_open(int fd) { return fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

/// Holds a closed standard descriptor's number with /dev/null.
void reserve(int fd) {
  const int opened = open("/dev/null", O_RDWR);
  if (opened < 0 || opened == fd) return;
  dup2(opened, fd);
  close(opened);
}

Result<void, TarnelError> close_checked(int fd) {
  // On Linux the descriptor is released even when close reports EINTR; nothing is lost then.
  if (close(fd) < 0 && errno != EINTR) return fail(TarnelError::io(os_error_text(errno)));
  return {};
}

Result<void, TarnelError> write_line(int fd, std::string_view text) {
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text).push_back('\n');
  return write_all(fd, line);
}

int report_failure(const TarnelError& error, int err) {
  // The status is 1 whether or not the text got through; there is nowhere left to complain.
  (void)write_line(err, error.display());
  return 1;
}

}  // namespace

OutputStreams claim_standard_streams() {
  OutputStreams streams;
  // In ascending order, so that /dev/null lands on the lowest free number, the one being checked.
  for (int fd = 0; fd <= 2; ++fd) {
    if (is_open(fd)) continue;
    reserve(fd);
    if (fd == 1) streams.out = -1;
    if (fd == 2) streams.err = -1;
  }
  return streams;
}

Result<void, TarnelError> write_all(int fd, std::string_view bytes) {
  if (auto written = write_whole(fd, bytes); !written) {
    return fail(TarnelError::io(write_failure_text(written.error())));
  }
  return {};
}

int report(const TarnelResult<std::string>& result, OutputStreams streams) {
  if (!result) return report_failure(result.error(), streams.err);
  Result<void, TarnelError> written = write_line(streams.out, *result);
  // Closing is where a delayed write error (a full disk behind a buffered device) shows up.
  if (written && streams.out >= 0) written = close_checked(streams.out);
  if (!written) return report_failure(written.error(), streams.err);
  return 0;
}

int report_out_of_memory(OutputStreams streams) {
  (void)write_all(streams.err, "Out of memory.\n");
  return 1;
}

}  // namespace tarnel::cli
