#pragma once
// The engine's inputs: every file it reads, named once by its normal path. A path becomes a small id
// where it enters the engine; the id stays while anything in the engine holds the input, and is given to
// another path only after the last holder let it go, so the table stays as large as the project whatever
// came and went before. Each entry keeps the stamp its file was last seen with and a revision that moves
// whenever that stamp changes, or when a change notice names the file: a value read from an input holds
// while the input's revision is the one it was read at.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tarnel/site/file_source.h"
#include "tarnel/site/file_stamp.h"

namespace tarnel::site {

using InputId = std::uint32_t;
inline constexpr InputId kNoInput = static_cast<InputId>(-1);

/// A revision of an input: drawn from one counter for the whole table, so that a revision read from an
/// input never matches a later input given the same id. 0 is no revision.
using Revision = std::uint64_t;

class Inputs {
 public:
  /// The id of `path` (written in any form), made if it is new, with one more holder.
  InputId acquire(std::string_view path);
  /// One more holder of an input there is.
  void hold(InputId id) { ++entries_[id].holders; }
  /// One holder less; an input without holders goes, and its id is free for the next new path (true).
  bool release(InputId id);
  /// The id of `path` (in any form), if it is an input.
  std::optional<InputId> find(std::string_view path) const;

  /// The normal path of the input.
  const std::string& path(InputId id) const { return *entries_[id].path; }
  /// The stamp the file was last seen with (nothing: it could not be seen, or it was never looked at).
  const std::optional<FileStamp>& stamp(InputId id) const { return entries_[id].stamp; }
  Revision revision(InputId id) const { return entries_[id].revision; }

  /// The file was read (or looked at) in refresh `now`, and had `stamp` then: the revision moves if the
  /// stamp is another than the last one seen. Gives the revision.
  Revision saw(InputId id, const std::optional<FileStamp>& stamp, std::uint64_t now);
  /// The input's revision in refresh `now`: its stamp is looked at through `files` once per refresh (at
  /// the path as written, `as_written`, which names the same file).
  Revision check(InputId id, const std::string& as_written, FileSource& files, std::uint64_t now);
  /// A change notice named the file: nothing read from it before holds, even if its stamp looks the same.
  void touch(InputId id);

  /// How many inputs there are, and the ids in use are below `capacity`.
  std::size_t size() const { return index_.size(); }
  std::size_t capacity() const { return entries_.size(); }
  void reserve(std::size_t count);

 private:
  static constexpr std::uint64_t kUnchecked = static_cast<std::uint64_t>(-1);
  struct Entry {
    const std::string* path = nullptr;  // the key in `index_`; none while the id is free
    std::optional<FileStamp> stamp;
    Revision revision = 0;
    std::uint64_t checked = kUnchecked;  // the refresh that last saw the stamp
    std::uint32_t holders = 0;
    bool seen = false;  // whether `stamp` was ever seen
  };
  std::vector<Entry> entries_;
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view path) const { return std::hash<std::string_view>()(path); }
  };
  // The table owns the paths as its keys, whose places stay while they are in it.
  std::unordered_map<std::string, InputId, Hash, std::equal_to<>> index_;
  std::vector<InputId> free_;
  Revision next_revision_ = 1;
};

}  // namespace tarnel::site
