#pragma once
// The directory-creation algorithm over a replaceable pair of system calls, so tests can count them and
// the preview can create directories in memory the way a build creates them on disk.

#include <string>
#include <string_view>

#include "tarnel/result.h"

namespace tarnel::fs::detail {

class DirectorySystem {
 public:
  virtual ~DirectorySystem() = default;
  /// mkdir with mode 0777: 0, or the error number.
  virtual int make_directory(const std::string& path) = 0;
  virtual bool is_directory(const std::string& path) = 0;
};

/// The system's own mkdir and stat.
DirectorySystem& real_directory_system();

/// Tries the path first and goes up only on ENOENT, then creates the missing directories top down.
/// `made_new`, when given, tells whether `path` itself was made by this call (and so holds nothing yet).
Status create_directory_all(std::string_view path, DirectorySystem& system, bool* made_new = nullptr);

}  // namespace tarnel::fs::detail
