#include <fcntl.h>

#include "system.h"
#include "tarnel/base/descriptor.h"
#include "tarnel/fs/output.h"

namespace tarnel::fs {

Status write_file(std::string_view path, std::string_view bytes) {
  auto file = detail::open_path(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (!file) return fail(file.error().text());
  if (auto written = write_whole(file->get(), bytes); !written) {
    return fail(write_failure_text(written.error()));
  }
  return {};  // the descriptor closes on leaving; a failing close is not reported
}

}  // namespace tarnel::fs
