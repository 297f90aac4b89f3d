#pragma once
// Output primitives: creating directories, writing whole files and removing trees. Failures are the
// system's text ("Permission denied (os error 13)") or one of the fixed texts
// "failed to write whole buffer" and "file name contained an unexpected NUL byte".

#include <string>
#include <string_view>

#include "tarnel/result.h"

namespace tarnel::fs {

/// Creates `path` and every missing directory above it (mode 0777 before the umask). Directories
/// that exist are fine. Costs one mkdir per new directory when the parent exists.
Status create_directory_all(std::string_view path);

/// Creates `path` (mode 0666 before the umask) or writes over the file there, which then holds exactly
/// `bytes`. A write that fails midway leaves a beginning of `bytes`, never bytes of the old text.
Status write_file(std::string_view path, std::string_view bytes);

/// Removes `path` and everything below it. Links are removed, never followed, also when `path`
/// itself is one. Whatever was removed before a failure stays removed.
Status remove_tree(std::string_view path);

/// Makes one directory after another and writes files into each, with the results and failure texts of
/// create_directory_all and write_file but one system call fewer per new file: a file in a directory it
/// has just made is created without asking for the status of one already there.
class DirectoryWriter {
 public:
  /// As create_directory_all(path).
  Status create_directory(std::string_view path);
  /// As write_file(join_path(directory, name), bytes).
  Status write_file(std::string_view directory, std::string_view name, std::string_view bytes);

 private:
  std::string directory_;    // the last directory made or found
  bool made_new_ = false;    // it was made by this writer, so held nothing then
};

}  // namespace tarnel::fs
