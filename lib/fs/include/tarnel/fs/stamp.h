#pragma once
// What tells one state of a directory entry from another without reading it: the identity of the file
// (device and inode), its type and permission bits, its size, and its modification and status-change
// times in nanoseconds. A rewrite of the same size whose modification time is set back still changes
// the status-change time, which no program can set.

#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>
#include <optional>
#include <string_view>

namespace tarnel::fs {

struct Stamp {
  dev_t device = 0;
  ino_t inode = 0;
  mode_t mode = 0;
  off_t size = 0;
  std::timespec modified{};
  std::timespec changed{};

  friend bool operator==(const Stamp& a, const Stamp& b) {
    return a.device == b.device && a.inode == b.inode && a.mode == b.mode && a.size == b.size &&
           a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec &&
           a.changed.tv_sec == b.changed.tv_sec && a.changed.tv_nsec == b.changed.tv_nsec;
  }
};

Stamp stamp_of_status(const struct stat& status);

/// The stamp of `path`, following a symbolic link or not; nothing when its status cannot be read.
std::optional<Stamp> stamp_of_path(std::string_view path, bool follow_link);

}  // namespace tarnel::fs
