#pragma once
// The recursive directory walker. It yields the root, then every entry below it depth-first: a
// directory's entries come right after it, each directory's entries in the order the system lists
// them. Symbolic links below the root are yielded and never entered; a root that is a link to a
// directory is walked as that directory. Every path is its directory's path joined with its name,
// so each begins with the root exactly as passed.
//
// The walk keeps no directory open between steps: each directory is read whole and closed before
// its entries are yielded, and pending entries live on an explicit stack, so depth costs neither
// native stack nor file descriptors. Paths grow with depth; a directory whose path the system
// refuses ("File name too long") is reported as a failure like any other.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnel/result.h"
#include "tarnel/fs/directory.h"

namespace tarnel::fs {

struct WalkEntry {
  std::string path;
  /// The entry's own type, links not followed; never Unknown. The root's type is that of what it
  /// points to.
  EntryType type = EntryType::File;
};

/// A directory that could not be opened or read, or an entry whose type could not be learnt.
struct WalkFailure {
  std::optional<std::string> path;  // the path the failure belongs to, when there is one
  std::string os_text;              // the system's text, "Permission denied (os error 13)"
  int os_error = 0;                 // the error number; 0 for failures without one

  /// "IO error for operation on {path}: {os_text}", or the system's text alone without a path.
  std::string display() const;
};

using WalkItem = Result<WalkEntry, WalkFailure>;

class Walker {
 public:
  explicit Walker(std::string root);

  /// The next entry or failure; nullopt when the walk is over. A failure does not end the walk
  /// (an unreadable directory is skipped); callers that stop at the first failure simply stop.
  std::optional<WalkItem> next();

 private:
  struct Frame {
    std::string directory;
    std::vector<DirectoryEntry> entries;
    std::size_t next = 0;
  };

  WalkItem start();
  std::optional<WalkFailure> enter(const std::string& directory, bool follow_link);
  WalkItem visit(const Frame& frame, const DirectoryEntry& entry);

  std::string root_;
  bool started_ = false;
  std::optional<std::string> to_enter_;  // the directory just yielded; read on the next step
  bool to_enter_is_root_ = false;
  std::vector<Frame> stack_;
};

/// Starts a walk of `root`. A root that does not exist yields one failure for the root.
Walker walk(std::string_view root);

}  // namespace tarnel::fs
