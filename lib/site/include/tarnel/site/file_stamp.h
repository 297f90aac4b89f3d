#pragma once
// What tells a kept read of a file from a stale one: the file system's stamp of the file (`fs::Stamp`:
// device and inode, type and permissions, size, modification and status-change times in nanoseconds; the
// status-change time moves with every write and cannot be set back, so a rewrite of the same size whose
// modification time is given back shows too). For a symbolic link, the stamp is that of the file it
// names, together with the link's own inode and status-change time, so that pointing the link elsewhere
// shows as well. A file held in an overlay of unsaved buffers has the buffer's revision in its stamp
// instead of the disk's.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tarnel/fs/stamp.h"

namespace tarnel::site {

/// Which file a path resolves to: two paths with the same identity name the same bytes.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct FileStamp {
  fs::Stamp file;                 // what the path names, links followed
  ino_t link_inode = 0;           // 0 unless the path is a symbolic link
  std::int64_t link_changed_ns = 0;
  std::uint64_t buffer = 0;       // the overlay's revision of the file's buffer; 0 for the disk's bytes

  FileIdentity identity() const { return {file.device, file.inode}; }
  bool is_link() const { return link_inode != 0; }
  friend bool operator==(const FileStamp& a, const FileStamp& b) {
    return a.file == b.file && a.link_inode == b.link_inode && a.link_changed_ns == b.link_changed_ns &&
           a.buffer == b.buffer;
  }
};

/// The stamp of a file from its status (links followed), without a link part.
FileStamp stamp_from(const struct stat& status);
/// The stamp of `target` (the status of what a link names) with the link's own status `link` added.
FileStamp stamp_from(const struct stat& target, const struct stat& link);

/// The stamp of `path` (following links), or nothing when its status cannot be read.
std::optional<FileStamp> stamp_of(const std::string& path);

/// The path without "." components, repeated or trailing separators ("site/./a//b/" is "site/a/b"; a
/// leading "./" goes too). ".." stays: without the file system it cannot be resolved.
std::string normal_path(std::string_view path);
/// Whether normal_path would give `path` back unchanged.
bool is_normal_path(std::string_view path);

}  // namespace tarnel::site
