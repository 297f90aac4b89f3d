#pragma once
// The one recursive directory walker: the content walk, the tree listing of the copies and the preview's
// watcher all walk with it, with options. It yields the root, then every entry below it depth-first: a
// directory's entries come right after it, each directory's entries in the order the system lists
// them. By default symbolic links below the root are yielded and never entered; a root that is a link
// to a directory is walked as that directory. Every path is its directory's path joined with its name,
// so each begins with the root exactly as passed. An entry's type is never Unknown: where the file
// system records none, it is asked for.
//
// The walk keeps no directory open between steps: each directory is read whole and closed before
// its entries are yielded, and pending entries live on an explicit stack, so depth costs neither
// native stack nor file descriptors. Paths grow with depth; a directory whose path the system
// refuses ("File name too long") is reported as a failure like any other. It walks the disk unless given
// another TreeSource to ask.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnel/result.h"
#include "tarnel/fs/directory.h"
#include "tarnel/fs/stamp.h"
#include "tarnel/fs/tree_source.h"

namespace tarnel::fs {

struct WalkEntry {
  std::string path;
  /// The entry's own type, links not followed; never Unknown. The root's type is that of what it
  /// points to.
  EntryType type = EntryType::File;
  /// With WalkOptions::status: the entry's status, taken as its type was (links followed or not).
  std::optional<Stamp> stamp;
};

struct WalkOptions {
  /// Below the root too, links are followed: an entry's type and status are those of what it names, and
  /// a link to a directory is entered. A loop of links ends where the system refuses to resolve the path
  /// (ELOOP or ENAMETOOLONG), as a failure.
  bool follow_links = false;
  /// Every entry's status is taken (WalkEntry::stamp).
  bool status = false;
  /// Entries that are neither directories nor links are yielded; without, no path is made for them.
  bool files = true;
  /// How many levels are yielded: 0 without limit, 1 the root alone (not read), 2 the root and its entries.
  std::uint64_t depth = 0;
  /// An entry whose name is not UTF-8 is a failure (WalkFailure::invalid_name) before anything is asked
  /// of the system about it.
  bool utf8_names = false;
};

/// A directory that could not be opened or read, or an entry whose type could not be learnt.
struct WalkFailure {
  std::optional<std::string> path;  // the path the failure belongs to, when there is one
  std::string os_text;              // the system's text, "Permission denied (os error 13)"
  int os_error = 0;                 // the error number; 0 for failures without one
  bool invalid_name = false;        // WalkOptions::utf8_names: the name is not UTF-8 ("Invalid path")

  /// "IO error for operation on {path}: {os_text}", or the system's text alone without a path.
  std::string display() const;
};

using WalkItem = Result<WalkEntry, WalkFailure>;

class Walker {
 public:
  explicit Walker(std::string root, WalkOptions options = {}, TreeSource& source = disk_tree());

  /// The next entry or failure; nullopt when the walk is over. A failure does not end the walk
  /// (an unreadable directory is skipped); callers that stop at the first failure simply stop.
  std::optional<WalkItem> next();
  /// The directory yielded last is not entered (its entries are not listed).
  void skip_entries() { to_enter_.reset(); }

 private:
  struct Frame {
    std::string directory;
    std::vector<DirectoryEntry> entries;
    std::size_t next = 0;
    std::uint64_t level = 0;  // the level of its entries; the root's entries are on level 2
  };

  WalkItem start();
  std::optional<WalkFailure> enter(const std::string& directory, bool follow_link, std::uint64_t level);
  std::optional<WalkItem> visit(const Frame& frame, const DirectoryEntry& entry);
  bool enters(std::uint64_t level) const { return options_.depth == 0 || level < options_.depth; }

  std::string root_;
  WalkOptions options_;
  TreeSource* source_;
  bool started_ = false;
  std::optional<std::string> to_enter_;  // the directory just yielded; read on the next step
  bool to_enter_is_root_ = false;
  std::uint64_t to_enter_level_ = 0;  // the level of the directory to enter
  std::vector<Frame> stack_;
};

/// Starts a walk of `root`. A root that does not exist yields one failure for the root.
Walker walk(std::string_view root, WalkOptions options = {}, TreeSource& source = disk_tree());

}  // namespace tarnel::fs
