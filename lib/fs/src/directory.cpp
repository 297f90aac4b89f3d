#include "tarnel/fs/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "directory_reader.h"

namespace tarnel::fs {

namespace detail {

EntryType type_of_mode(mode_t mode) {
  if (S_ISDIR(mode)) return EntryType::Directory;
  if (S_ISREG(mode)) return EntryType::File;
  if (S_ISLNK(mode)) return EntryType::Symlink;
  return EntryType::Other;
}

}  // namespace detail

namespace {

EntryType type_of(unsigned char d_type) {
  switch (d_type) {
    case DT_DIR: return EntryType::Directory;
    case DT_REG: return EntryType::File;
    case DT_LNK: return EntryType::Symlink;
    case DT_UNKNOWN: return EntryType::Unknown;
    default: return EntryType::Other;
  }
}

bool is_dot_or_dot_dot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Opens a directory to read it without changing its access time, which would journal the inode of
// every directory read. The system refuses O_NOATIME (EPERM) on directories of other owners; those are
// opened the ordinary way.
detail::SystemResult<FileDescriptor> open_directory(std::string_view path, bool follow_link) {
  const int flags = O_RDONLY | O_DIRECTORY | (follow_link ? 0 : O_NOFOLLOW);
  auto fd = detail::open_path(path, flags | O_NOATIME);
  if (!fd && fd.error().error_number == EPERM) return detail::open_path(path, flags);
  return fd;
}

}  // namespace

const char* entry_type_name(EntryType type) {
  switch (type) {
    case EntryType::Directory: return "Directory";
    case EntryType::File: return "File";
    case EntryType::Symlink: return "Symlink";
    case EntryType::Other: return "Other";
    case EntryType::Unknown: return "Unknown";
  }
  return "Unknown";
}

namespace detail {

SystemResult<std::vector<DirectoryEntry>> read_directory(std::string_view path, bool follow_link) {
  auto fd = open_directory(path, follow_link);
  if (!fd) return fd.take_failure();

  // The entries are read with getdents64 straight into this buffer: a directory stream would cost
  // three more calls per directory (fstat and two fcntl) and a heap buffer. With O_NOATIME, `test` over
  // a built 10,000-page site went from 0.38 s to 0.31 s (medians of five interleaved runs).
  alignas(dirent64) char buffer[32 * 1024];
  std::vector<DirectoryEntry> entries;
  for (;;) {
    const ssize_t got = ::getdents64(fd->get(), buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      if (errno == ENOENT) break;  // the directory was removed while it was read: it has no more entries
      return system_failure(errno);
    }
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      if (is_dot_or_dot_dot(entry->d_name)) continue;
      EntryType type = type_of(entry->d_type);
      if (type == EntryType::Unknown) {
        // The file system keeps no types in its directories (some network and FUSE ones): ask the entry
        // itself, links not followed, while the directory is open. An entry gone meanwhile stays
        // Unknown, for the caller to find gone by its path.
        struct stat status {};
        if (::fstatat(fd->get(), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0) type = detail::type_of_mode(status.st_mode);
      }
      entries.push_back(DirectoryEntry{std::string(entry->d_name, std::strlen(entry->d_name)), type});
    }
  }
  return entries;
}

}  // namespace detail

Result<std::vector<DirectoryEntry>> list_directory(std::string_view path) {
  auto entries = detail::read_directory(path, true);
  if (!entries) return fail(entries.error().text());
  return std::move(entries).value();
}

}  // namespace tarnel::fs
