#pragma once
// What tells a kept read of a file from a stale one: its size, modification time and inode.

#include <sys/types.h>

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace tarnel::site {

struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::timespec modified{};
  friend bool operator==(const FileStamp& a, const FileStamp& b) {
    return a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec;
  }
};

/// The stamp of `path` (following links), or nothing when its status cannot be read.
std::optional<FileStamp> stamp_of(const std::string& path);

/// The path without "." components, repeated or trailing separators ("site/./a//b/" is "site/a/b"; a
/// leading "./" goes too). ".." stays: without the file system it cannot be resolved.
std::string normal_path(std::string_view path);
/// Whether normal_path would give `path` back unchanged.
bool is_normal_path(std::string_view path);

}  // namespace tarnel::site
