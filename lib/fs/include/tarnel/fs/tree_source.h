#pragma once
// The two questions a walk of a tree asks: the entries of one directory and the status of one path. The
// disk answers them for the programs; the walker, the tree listing and the site engine ask through this
// interface, so that a tree kept elsewhere (an editor's unsaved files over the disk, a tree in memory)
// is walked by the same code.

#include <string>
#include <string_view>
#include <vector>

#include "tarnel/result.h"
#include "tarnel/fs/directory.h"
#include "tarnel/fs/stamp.h"

namespace tarnel::fs {

/// A question the tree refused: the system's error number and its text ("Permission denied (os error
/// 13)"), or number 0 with a text for a failure found before asking (a NUL inside the path).
struct SourceFailure {
  int error_number = 0;
  std::string text;
};

template <class T>
using SourceResult = Result<T, SourceFailure>;

class TreeSource {
 public:
  virtual ~TreeSource() = default;
  /// The entries of one directory as list_directory gives them (every type known where the tree keeps
  /// one). With `follow_link` false, a path that is a symbolic link fails (ELOOP) instead of being
  /// listed as the directory it names.
  virtual SourceResult<std::vector<DirectoryEntry>> entries(std::string_view path, bool follow_link) = 0;
  /// The status of a path, following a symbolic link or not.
  virtual SourceResult<Stamp> status(std::string_view path, bool follow_link) = 0;
};

/// The disk.
TreeSource& disk_tree();

/// The entry type a status's mode gives (never Unknown).
EntryType type_of_mode(mode_t mode);

}  // namespace tarnel::fs
