#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "system.h"
#include "tarnel/fs/output.h"

namespace tarnel::fs {

Status write_file(std::string_view path, std::string_view bytes) {
  auto file = detail::open_path(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (!file) return fail(file.error().text());
  // Linux moves at most about 2 GiB per call; larger texts take several rounds anyway.
  constexpr std::size_t kMaxWrite = std::size_t{1} << 30;
  while (!bytes.empty()) {
    const ssize_t written = ::write(file->get(), bytes.data(), std::min(bytes.size(), kMaxWrite));
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    if (written == 0) return fail(detail::kWriteZero);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};  // the descriptor closes on leaving; a failing close is not reported
}

}  // namespace tarnel::fs
