#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "tarnel/base/path.h"
#include "tarnel/fs/directory_system.h"
#include "tarnel/fs/output.h"
#include "write_file.h"

namespace tarnel::fs {
namespace {

// The name when `path` is exactly `parent`, "/" and one plain name: what a call relative to `parent`
// reaches in one step. Anything else (".", "..", repeated or trailing separators, NUL bytes) goes by
// its full path.
std::optional<std::string_view> plain_child(std::string_view path, std::string_view& parent) {
  if (path.find('\0') != std::string_view::npos) return std::nullopt;
  const auto name = file_name(path);
  const auto above = parent_path(path);
  if (!name || !above || above->empty()) return std::nullopt;
  if (above->size() + 1 + name->size() != path.size() || path[above->size()] != '/') return std::nullopt;
  parent = *above;
  return name;
}

}  // namespace

Status DirectoryWriter::create_directory(std::string_view path) {
  relative_ = false;
  made_new_ = false;
  directory_.assign(path);
  std::string_view parent;
  const auto name = plain_child(path, parent);
  if (!name) {
    parent_.clear();
    parent_fd_.reset();
    parent_tried_ = false;
  } else if (parent != parent_) {
    parent_.assign(parent);
    parent_fd_.reset();
    parent_tried_ = false;
  } else if (!parent_tried_) {
    // The second directory in a row below this parent: the run is worth a descriptor, with which each
    // call resolves one name instead of the whole path. Opening follows links as the full path did.
    parent_tried_ = true;
    if (auto opened = detail::open_at(AT_FDCWD, parent_.c_str(), O_PATH | O_DIRECTORY); opened) {
      parent_fd_ = std::move(*opened);
    }
  }
  if (name && parent_fd_.valid()) {
    name_.assign(*name);
    if (::mkdirat(parent_fd_.get(), name_.c_str(), 0777) == 0) {
      relative_ = made_new_ = true;
      return {};
    }
    // As create_directory_all: a directory already there (or one that refuses mkdir but exists) will do.
    struct stat status {};
    if (::fstatat(parent_fd_.get(), name_.c_str(), &status, 0) == 0 && S_ISDIR(status.st_mode)) {
      relative_ = true;
      return {};
    }
    // The held parent may be gone (removed or moved away): the run goes on by full paths, and the
    // parent those name is opened again for the next directory.
    parent_fd_.reset();
    parent_tried_ = false;
  }
  return detail::create_directory_all(path, detail::real_directory_system(), &made_new_);
}

Status DirectoryWriter::write_file(std::string_view directory, std::string_view name, std::string_view bytes) {
  const std::string path = join_path(directory, name);
  if (directory != directory_ || file_name(name) != name || name.find('\0') != std::string_view::npos) {
    return fs::write_file(path, bytes);
  }
  int at = AT_FDCWD;
  const char* where = path.c_str();
  if (relative_) {
    scratch_.assign(name_).append("/").append(name);
    at = parent_fd_.get();
    where = scratch_.c_str();
  }
  if (made_new_) {
    // A directory made just now held nothing, so the file is new: there is no old text to cut and no
    // status to ask for. O_EXCL makes sure of it; should the file be there after all, the general path
    // below writes over it.
    if (auto file = detail::open_at(at, where, O_WRONLY | O_CREAT | O_EXCL, 0666); file) {
      return detail::write_all(file->get(), bytes);
    }
  } else if (relative_) {
    if (auto file = detail::open_at(at, where, O_WRONLY | O_CREAT, 0666); file) {
      return detail::write_over(file->get(), bytes);
    }
  }
  return fs::write_file(path, bytes);
}

}  // namespace tarnel::fs
