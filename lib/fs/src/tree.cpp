#include "tarnel/fs/tree.h"

#include "directory_reader.h"
#include "system.h"
#include "tarnel/path.h"
#include "tarnel/utf8.h"

namespace tarnel::fs {
namespace {

// A directory whose entries are still to be listed. Directories are read whole and closed, so the
// pending work of every level is held here rather than in open descriptors or native stack frames.
struct PendingDirectory {
  std::string path;
  std::vector<DirectoryEntry> entries;
  std::size_t next = 0;
  std::uint64_t child_depth = 0;
};

FsError bad_path() { return FsError{"Invalid path", FsErrorKind::BadPath, std::nullopt, {}}; }

// Lists one path: a directory is recorded and, depth permitting, queued for its entries; anything
// else is recorded as a file. A single status call (following links) answers both "is it a
// directory" and "what is its size".
Result<void, FsError> list_one(std::string path, std::uint64_t depth, TreeListing& listing,
                               std::vector<PendingDirectory>& pending) {
  const auto status = detail::status_of(path, true);
  if (!status) return fail(status.error().to_fs_error());
  listing.total_size += static_cast<std::uint64_t>(status->st_size);
  if (!S_ISDIR(status->st_mode)) {
    listing.files.push_back(std::move(path));
    return {};
  }
  listing.directories.push_back(path);
  if (depth == 1) return {};
  auto entries = detail::read_directory(path, true);
  if (!entries) return fail(entries.error().to_fs_error());
  pending.push_back(PendingDirectory{std::move(path), std::move(entries).value(), 0, depth > 1 ? depth - 1 : 0});
  return {};
}

}  // namespace

Result<TreeListing, FsError> list_tree(std::string_view path, std::uint64_t depth) {
  if (!utf8::is_valid(path)) return fail(bad_path());
  TreeListing listing;
  std::vector<PendingDirectory> pending;
  if (auto listed = list_one(std::string(path), depth, listing, pending); !listed) return listed.take_failure();

  while (!pending.empty()) {
    PendingDirectory& top = pending.back();
    if (top.next == top.entries.size()) {
      pending.pop_back();
      continue;
    }
    const DirectoryEntry& entry = top.entries[top.next++];
    if (!utf8::is_valid(entry.name)) return fail(bad_path());
    std::string child = join_path(top.path, entry.name);
    const std::uint64_t child_depth = top.child_depth;
    // `top` may move once list_one queues the child.
    if (auto listed = list_one(std::move(child), child_depth, listing, pending); !listed) return listed.take_failure();
  }
  return listing;
}

}  // namespace tarnel::fs
