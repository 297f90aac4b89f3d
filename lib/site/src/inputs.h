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

  /// The normal path of the input, good until the next `acquire`.
  std::string_view path(InputId id) const { return {paths_.data() + entries_[id].path_at, entries_[id].path_size}; }
  /// The stamp the file was last seen with (nothing: it could not be seen, or it was never looked at).
  std::optional<FileStamp> stamp(InputId id) const;
  Revision revision(InputId id) const { return revisions_[id]; }

  /// The file was read (or looked at) in refresh `now`, and had `stamp` then: the revision moves if the
  /// stamp is another than the last one seen. Gives the revision.
  Revision saw(InputId id, const std::optional<FileStamp>& stamp, std::uint64_t now);
  /// The input's revision in refresh `now`: its stamp is looked at through `files` once per refresh (at
  /// the path as written, `as_written`, which names the same file).
  Revision check(InputId id, const std::string& as_written, FileSource& files, std::uint64_t now);
  /// A change notice named the file: nothing read from it before holds, even if its stamp looks the same.
  void touch(InputId id);

  /// How many inputs there are, and the ids in use are below `capacity`.
  std::size_t size() const { return count_; }
  std::size_t capacity() const { return entries_.size(); }
  /// Room for `count` inputs in all, and for `path_bytes` more bytes of their paths (0: as long as those
  /// there are).
  void reserve(std::size_t count, std::size_t path_bytes = 0);

 private:
  static constexpr std::uint64_t kUnchecked = static_cast<std::uint64_t>(-1);
  // A stamp as the table keeps it: times in nanoseconds, the fields without padding between them (the
  // mode beside the entry's other small fields), 104 bytes an entry with its revision instead of 136 with
  // a whole std::optional<FileStamp>: the preview's peak memory at 100,000 pages 466.7 -> 463.6 MiB.
  struct KeptStamp {
    dev_t device;
    ino_t inode;
    off_t size;
    std::int64_t modified_ns;
    std::int64_t changed_ns;
    ino_t link_inode;
    std::int64_t link_changed_ns;
    std::uint64_t buffer;
    friend bool operator==(const KeptStamp&, const KeptStamp&) = default;
  };
  static KeptStamp kept_from(const FileStamp& stamp);
  struct Entry {
    // The path's bytes in `paths_`; while the id is free, the room its last path took there, for the next
    // path that fits.
    std::uint32_t path_at = 0;
    std::uint32_t path_size = 0;
    std::uint32_t hash = 0;  // of the path, which places the id in `slots_`
    std::uint32_t holders = 0;  // none while the id is free
    mode_t mode = 0;  // the stamp's, beside the rest in `stamp`
    bool seen = false;  // whether a stamp was ever seen
    bool has_stamp = false;  // whether the file could be seen then
    KeptStamp stamp{};
    std::uint64_t checked = kUnchecked;  // the refresh that last saw the stamp
  };
  static std::uint32_t hash_of(std::string_view path);
  // The slot of `path` in `slots_`: where its id is, or the empty slot where it would go.
  std::size_t slot_of(std::string_view path, std::uint32_t hash) const;
  void make_slots(std::size_t count);
  void store_path(Entry& entry, std::string_view path);
  void compact_paths();

  std::vector<Entry> entries_;
  // The revisions by id, apart from the entries: each refresh compares every page's read with its
  // input's revision, and walking 8 bytes an input instead of the entries' 104 took the begin of a
  // refresh told of one post at 100,000 pages from 2.09 to 1.85 ms (bench/one_edit, three runs each).
  std::vector<Revision> revisions_;
  // The ids by path, open addressing with linear probing, at most half full (kNoInput: empty). Keys are
  // the paths in `paths_`, which hold all of them in one block: a page's first read takes its input
  // without a string or a node of its own. At 100,000 pages the preview's start went from 1.148 s to
  // 1.134 s (medians of 9, interleaved on one core; a std::unordered_map<std::string> before), its peak
  // memory from 469.9 to 466.7 MiB.
  std::vector<InputId> slots_;
  std::size_t count_ = 0;
  std::string paths_;
  std::size_t dead_bytes_ = 0;  // bytes of `paths_` no entry's room covers
  std::vector<InputId> free_;
  Revision next_revision_ = 1;
};

}  // namespace tarnel::site
