#include "tarnel/fs/tree.h"

#include "tarnel/fs/walk.h"
#include "tarnel/utf8.h"

namespace tarnel::fs {
namespace {

FsError bad_path() { return FsError{"Invalid path", FsErrorKind::BadPath, std::nullopt, {}}; }

FsError error_of(const WalkFailure& failure) {
  if (failure.invalid_name) return bad_path();
  return failure.os_error != 0 ? fs_error_from_os(failure.os_error) : fs_error_from_io_failure(failure.os_text);
}

}  // namespace

// The walk follows every link and takes every status: one call per entry answers both "is it a
// directory" and "what is its size".
Result<TreeListing, FsError> list_tree(std::string_view path, std::uint64_t depth, TreeSource& source) {
  if (!utf8::is_valid(path)) return fail(bad_path());
  TreeListing listing;
  const WalkOptions options{.follow_links = true, .status = true, .files = true, .depth = depth, .utf8_names = true};
  Walker walker(std::string(path), options, source);
  while (auto item = walker.next()) {
    if (!*item) return fail(error_of(item->error()));
    WalkEntry& entry = item->value();
    listing.total_size += static_cast<std::uint64_t>(entry.stamp->size);
    if (entry.type == EntryType::Directory) {
      listing.directories.push_back(std::move(entry.path));
    } else {
      listing.files.push_back(std::move(entry.path));
    }
  }
  return listing;
}

}  // namespace tarnel::fs
