#include "tarnel/fs/directory_system.h"

#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "tarnel/path.h"
#include "system.h"
#include "tarnel/fs/checks.h"
#include "tarnel/fs/output.h"

namespace tarnel::fs {
namespace detail {
namespace {

class RealDirectorySystem final : public DirectorySystem {
 public:
  int make_directory(const std::string& path) override { return ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno; }
  bool is_directory(const std::string& path) override { return fs::is_directory(path); }
};

// A directory that someone else made meanwhile, or one that exists but refuses mkdir for another
// reason (EACCES on an existing parent, EROFS), is as good as a new one.
bool made_or_there(int result, const std::string& path, DirectorySystem& system) {
  return result == 0 || system.is_directory(path);
}

}  // namespace

DirectorySystem& real_directory_system() {
  static RealDirectorySystem system;
  return system;
}

Status create_directory_all(std::string_view path, DirectorySystem& system, bool* made_new) {
  if (made_new != nullptr) *made_new = false;
  if (!c_path(path)) return fail(kNulInPathText);
  if (path.empty()) return {};

  // Climb until a directory exists or gets made; remember the missing ones on the way.
  std::vector<std::string> missing;
  std::string current(path);
  for (;;) {
    const int result = system.make_directory(current);
    if (result == ENOENT) {
      const auto parent = parent_path(current);
      if (!parent) return fail("failed to create whole tree");
      std::string above(*parent);
      missing.push_back(std::move(current));
      if (above.empty()) break;  // the working directory itself: nothing above to make
      current = std::move(above);
      continue;
    }
    if (!made_or_there(result, current, system)) return fail(os_error_text(result));
    if (made_new != nullptr && missing.empty()) *made_new = result == 0;
    break;
  }

  while (!missing.empty()) {
    const std::string& directory = missing.back();
    const int result = system.make_directory(directory);
    if (!made_or_there(result, directory, system)) return fail(os_error_text(result));
    if (made_new != nullptr && missing.size() == 1) *made_new = result == 0;
    missing.pop_back();
  }
  return {};
}

}  // namespace detail

Status create_directory_all(std::string_view path) {
  return detail::create_directory_all(path, detail::real_directory_system());
}

}  // namespace tarnel::fs
