#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "directory_reader.h"
#include "system.h"
#include "tarnel/path.h"
#include "tarnel/fs/output.h"

namespace tarnel::fs {
namespace {

// A directory being emptied: everything but its subdirectories goes at once, the subdirectories
// are emptied one after the other, then the directory itself goes.
struct DirectoryToRemove {
  explicit DirectoryToRemove(std::string directory) : path(std::move(directory)) {}
  std::string path;
  bool emptied_of_files = false;
  std::vector<std::string> subdirectories;
  std::size_t next = 0;
};

Status remove_entry(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return fail(os_error_text(errno));
  return {};
}

// Removes the directory's files and links and returns the subdirectories still to do. Types come
// from the directory entries; a link is never taken for the directory it points to.
Status empty_of_files(DirectoryToRemove& directory) {
  auto entries = detail::read_directory(directory.path, false);
  if (!entries) return fail(entries.error().text());
  for (const DirectoryEntry& entry : *entries) {
    std::string path = join_path(directory.path, entry.name);
    bool is_directory = entry.type == EntryType::Directory;
    if (entry.type == EntryType::Unknown) {
      const auto status = detail::status_of(path, false);
      if (!status) return fail(status.error().text());
      is_directory = S_ISDIR(status->st_mode);
    }
    if (is_directory) {
      directory.subdirectories.push_back(std::move(path));
    } else if (auto removed = remove_entry(path); !removed) {
      return removed;
    }
  }
  directory.emptied_of_files = true;
  return {};
}

}  // namespace

Status remove_tree(std::string_view path) {
  const auto status = detail::status_of(path, false);
  if (!status) return fail(status.error().text());
  if (!S_ISDIR(status->st_mode)) return remove_entry(std::string(path));

  std::vector<DirectoryToRemove> stack;
  stack.emplace_back(std::string(path));
  while (!stack.empty()) {
    DirectoryToRemove& top = stack.back();
    if (!top.emptied_of_files) {
      if (auto emptied = empty_of_files(top); !emptied) return emptied;
    }
    if (top.next < top.subdirectories.size()) {
      std::string subdirectory = std::move(top.subdirectories[top.next++]);
      stack.emplace_back(std::move(subdirectory));  // `top` is not used after this
      continue;
    }
    if (::rmdir(top.path.c_str()) != 0) return fail(os_error_text(errno));
    stack.pop_back();
  }
  return {};
}

}  // namespace tarnel::fs
