#include "tarnel/fs/checks.h"

#include "system.h"

namespace tarnel::fs {

bool path_exists(std::string_view path) { return detail::status_of(path, true).ok(); }

bool is_directory(std::string_view path) {
  const auto status = detail::status_of(path, true);
  return status.ok() && S_ISDIR(status->st_mode);
}

bool is_file(std::string_view path) {
  const auto status = detail::status_of(path, true);
  return status.ok() && S_ISREG(status->st_mode);
}

}  // namespace tarnel::fs
