/*
 * Reduces a stat result to a Stamp; a status that cannot be read gives an empty optional, whatever
 * the cause, so the error number is lost here.
 */
#include "tarnel/fs/stamp.h"

#include "system.h"

namespace tarnel::fs {

Stamp stamp_of_status(const struct stat& status) {
  return Stamp{status.st_dev, status.st_ino, status.st_mode, status.st_size, status.st_mtim, status.st_ctim};
}

std::optional<Stamp> stamp_of_path(std::string_view path, bool follow_link) {
  const auto status = detail::status_of(path, follow_link);
  if (!status) return std::nullopt;
  return stamp_of_status(*status);
}

}  // namespace tarnel::fs
