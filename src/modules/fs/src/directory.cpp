/*
 * Lists a directory's entries with their types, in the order readdir gives them and without "."
 * and "..". The listing is all or nothing: an error midway discards what was collected. The public
 * list_directory follows a link given as the path and turns the system failure into text, while
 * detail::read_directory lets its caller choose and keeps the failure itself.
 */
#include "tarnel/fs/directory.h"

#include <dirent.h>
#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "directory_reader.h"

namespace tarnel::fs {
namespace {

EntryType type_of(unsigned char d_type) {
  switch (d_type) {
    case DT_DIR: return EntryType::Directory;
    case DT_REG: return EntryType::File;
    case DT_LNK: return EntryType::Symlink;
    // Some file systems don't fill in d_type, so Unknown means the type wasn't given, not that the
    // entry is special.
    case DT_UNKNOWN: return EntryType::Unknown;
    default: return EntryType::Other;
  }
}

bool is_dot_or_dot_dot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Closes the stream on every way out of read_directory. It needs a non-null DIR, and copying is
// off because two owners would close it twice.
class DirectoryStream {
 public:
  explicit DirectoryStream(DIR* dir) : dir_(dir) {}
  ~DirectoryStream() { ::closedir(dir_); }
  DirectoryStream(const DirectoryStream&) = delete;
  DirectoryStream& operator=(const DirectoryStream&) = delete;
  DIR* get() const { return dir_; }

 private:
  DIR* dir_;
};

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
  // O_DIRECTORY makes anything but a directory fail at the open; O_NOFOLLOW does the same for a
  // link as the last component.
  auto fd = open_path(path, O_RDONLY | O_DIRECTORY | (follow_link ? 0 : O_NOFOLLOW));
  if (!fd) return fd.take_failure();
  DIR* dir = ::fdopendir(fd->get());
  // When fdopendir fails it hasn't taken the descriptor, so `fd` still closes it.
  if (dir == nullptr) return system_failure(errno);
  fd->release();  // the stream owns the descriptor now
  DirectoryStream stream(dir);

  std::vector<DirectoryEntry> entries;
  for (;;) {
    // A null from readdir means either the end or an error, and only errno tells them apart, so it
    // is cleared before each call.
    errno = 0;
    const dirent* entry = ::readdir(stream.get());
    if (entry == nullptr) {
      if (errno != 0) return system_failure(errno);
      break;
    }
    if (is_dot_or_dot_dot(entry->d_name)) continue;
    entries.push_back(DirectoryEntry{std::string(entry->d_name, std::strlen(entry->d_name)), type_of(entry->d_type)});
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
