/*
 * Turns file statuses into stamps that can be compared, and paths into the one normal form that
 * serves as their key. A link's stamp carries its target's status together with the link's own
 * inode and change time. Paths are normalised by their text alone, without asking the disk.
 */
#include "tarnel/site/file_stamp.h"

#include <sys/stat.h>

#include <ctime>

#include "tarnel/path.h"

namespace tarnel::site {

namespace {

std::int64_t nanoseconds(const std::timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

}  // namespace

FileStamp stamp_from(const struct stat& status) { return FileStamp{fs::stamp_of_status(status)}; }

FileStamp stamp_from(const struct stat& target, const struct stat& link) {
  FileStamp stamp = stamp_from(target);
  stamp.link_inode = link.st_ino;
  stamp.link_changed_ns = nanoseconds(link.st_ctim);
  return stamp;
}

// Gives nothing for a missing file, nor for a dangling link, where lstat succeeds but stat fails.
std::optional<FileStamp> stamp_of(const std::string& path) {
  const auto text = c_path(path);
  if (!text) return std::nullopt;
  // Most paths are no links: one call tells, and gives the stamp.
  struct stat own {};
  if (::lstat(text->c_str(), &own) != 0) return std::nullopt;
  if (!S_ISLNK(own.st_mode)) return stamp_from(own);
  struct stat target {};
  if (::stat(text->c_str(), &target) != 0) return std::nullopt;
  return stamp_from(target, own);
}

std::string normal_path(std::string_view path) {
  if (is_normal_path(path)) return std::string(path);  // most are: 1.5 % of the preview's first build at 10,000 pages
  std::string out;
  if (path.starts_with('/')) out = "/";
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    // Empty and "." parts go, so "./a//b/." gives "a/b". A ".." stays, since removing it with the
    // part before it could name another file if that part is a link.
    if (!part.empty() && part != ".") {
      if (!out.empty() && out.back() != '/') out += '/';
      out += part;
    }
    start = end + 1;
  }
  return out.empty() ? std::string(".") : out;
}

// Must be true exactly when `normal_path` would change nothing, since `Inputs` takes such a path
// as its key unchanged.
bool is_normal_path(std::string_view path) {
  if (path.empty() || path == ".") return path == ".";
  if (path.size() > 1 && path.back() == '/') return false;
  if (path.starts_with("./") || path.find("//") != std::string_view::npos ||
      path.find("/./") != std::string_view::npos || path.ends_with("/.")) {
    return false;
  }
  return true;
}

}  // namespace tarnel::site
