#include <fcntl.h>
#include <sys/stat.h>

#include "tarnel/base/path.h"
#include "tarnel/fs/directory_system.h"
#include "tarnel/fs/output.h"
#include "write_file.h"

namespace tarnel::fs {

Status DirectoryWriter::create_directory(std::string_view path) {
  relative_to_ = -1;
  made_new_ = false;
  directory_.assign(path);
  int parent = -1;
  const auto name = parent_.enter(path, parent);
  if (parent >= 0) {
    name_.assign(*name);
    if (::mkdirat(parent, name_.c_str(), 0777) == 0) {
      relative_to_ = parent;
      made_new_ = true;
      return {};
    }
    // As create_directory_all: a directory already there (or one that refuses mkdir but exists) will do.
    struct stat status {};
    if (::fstatat(parent, name_.c_str(), &status, 0) == 0 && S_ISDIR(status.st_mode)) {
      relative_to_ = parent;
      return {};
    }
    // Anything else is made again by the full path, whose answer and text are the ones reported.
    parent_.drop();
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
  if (relative_to_ >= 0) {
    scratch_.assign(name_).append("/").append(name);
    at = relative_to_;
    where = scratch_.c_str();
  }
  if (made_new_) {
    // A directory made just now held nothing, so the file is new: there is no old text to cut and no
    // status to ask for. O_EXCL makes sure of it; should the file be there after all, the general path
    // below writes over it.
    if (auto file = detail::open_at(at, where, O_WRONLY | O_CREAT | O_EXCL, 0666); file) {
      return detail::write_all(file->get(), bytes);
    }
  } else if (relative_to_ >= 0) {
    if (auto file = detail::open_at(at, where, O_WRONLY | O_CREAT, 0666); file) {
      return detail::write_over(file->get(), bytes);
    }
  }
  // By the full path: where the relative open failed, its failure is the one reported.
  return fs::write_file(path, bytes);
}

}  // namespace tarnel::fs
