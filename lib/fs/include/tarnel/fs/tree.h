#pragma once
// A recursive listing of a path, following symbolic links, as the copy operations need it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tarnel/result.h"
#include "tarnel/fs/fs_error.h"
#include "tarnel/fs/tree_source.h"

namespace tarnel::fs {

struct TreeListing {
  /// The listed directory first, then every directory below it in depth-first order.
  std::vector<std::string> directories;
  /// Everything that is not a directory, in depth-first order.
  std::vector<std::string> files;
  /// Sum of the status sizes of every listed entry, directories included.
  std::uint64_t total_size = 0;
};

/// Lists `path` and, if it is a directory, what lies below it down to `depth` levels (0: no limit;
/// 1: the directory alone, unread). Every listed path is its parent's path joined with its name, so
/// all begin with `path` as passed. Fails with BadPath "Invalid path" for a path that is not UTF-8
/// and with the system's failure otherwise (a dangling link: NotFound). A loop of links ends when
/// the system refuses to resolve the path any deeper (ELOOP or ENAMETOOLONG, both kind Io). The tree is
/// the disk's unless another source is given.
Result<TreeListing, FsError> list_tree(std::string_view path, std::uint64_t depth, TreeSource& source = disk_tree());

}  // namespace tarnel::fs
