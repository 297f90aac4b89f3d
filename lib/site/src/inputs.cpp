/*
 * Keeps the table from normal paths to small ids, and the revision of each input. `slots_` finds
 * an id by hash, `entries_` holds its record, and `paths_` holds the bytes that record points
 * into. `acquire` and `release` count holders and recycle ids, while `saw`, `check` and `touch`
 * move the revision that callers compare with the one they read at. An id may be used only while
 * it is held, since a released one can soon name another path.
 */
#include "inputs.h"

#include <bit>
#include <cstring>
#include <ctime>

namespace tarnel::site {

std::uint32_t Inputs::hash_of(std::string_view path) {
  const std::size_t hash = std::hash<std::string_view>()(path);
  // Folds the high half into the low one, so both take part in the 32 bits kept.
  return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

std::size_t Inputs::slot_of(std::string_view path, std::uint32_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  // The probe ends because the table is at most half full, so it meets an empty slot. The table
  // must have slots by now, or `mask` would wrap around.
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const InputId id = slots_[at];
    if (id == kNoInput) return at;
    const Entry& entry = entries_[id];
    if (entry.hash == hash && this->path(id) == path) return at;
  }
}

void Inputs::make_slots(std::size_t count) {
  // The size must be a power of two for `hash & mask` to work: 9 inputs ask for 18 slots and get
  // 32.
  std::vector<InputId> old(std::bit_ceil(std::max<std::size_t>(16, count * 2)), kNoInput);
  old.swap(slots_);
  for (const InputId id : old) {
    if (id == kNoInput) continue;
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = entries_[id].hash & mask;
    while (slots_[at] != kNoInput) at = (at + 1) & mask;
    slots_[at] = id;
  }
}

void Inputs::store_path(Entry& entry, std::string_view path) {
  // A recycled entry still owns the room of its last path. A path of 20 bytes goes into a room of
  // 50 and leaves 30 dead; one of 60 gives up all 50 and is appended.
  if (path.size() <= entry.path_size) {
    dead_bytes_ += entry.path_size - path.size();
  } else {
    dead_bytes_ += entry.path_size;
    // Freed bytes stay until they are as many as those in use; then the paths are written anew.
    if (dead_bytes_ > paths_.size() / 2 && dead_bytes_ > 4096) compact_paths();
    entry.path_at = static_cast<std::uint32_t>(paths_.size());
    paths_.append(path);
    entry.path_size = static_cast<std::uint32_t>(path.size());
    return;
  }
  std::memcpy(paths_.data() + entry.path_at, path.data(), path.size());
  entry.path_size = static_cast<std::uint32_t>(path.size());
}

void Inputs::compact_paths() {
  std::string paths;
  paths.reserve(paths_.size() - dead_bytes_ + paths_.size() / 4);
  for (Entry& entry : entries_) {
    // Free entries lose their room here, and so does the entry `store_path` is filling, which has
    // no holders yet and gets its new room right after.
    if (entry.holders == 0) {
      entry.path_at = entry.path_size = 0;
      continue;
    }
    const auto at = static_cast<std::uint32_t>(paths.size());
    paths.append(paths_, entry.path_at, entry.path_size);
    entry.path_at = at;
  }
  paths_.swap(paths);
  dead_bytes_ = 0;
}

InputId Inputs::acquire(std::string_view path) {
  std::string normal;
  if (!is_normal_path(path)) {
    path = normal = normal_path(path);
  } else if (path.data() >= paths_.data() && path.data() < paths_.data() + paths_.size()) {
    path = normal = std::string(path);  // the table's own bytes, which may move below
  }
  const std::uint32_t hash = hash_of(path);
  // Growing comes before the look-up, as new slots would make `at` stale. With 16 slots, the ninth
  // input brings 32.
  if ((count_ + 1) * 2 > slots_.size()) make_slots(count_ + 1);
  const std::size_t at = slot_of(path, hash);
  if (slots_[at] != kNoInput) {
    ++entries_[slots_[at]].holders;
    return slots_[at];
  }
  InputId id;
  if (!free_.empty()) {
    id = free_.back();
    free_.pop_back();
  } else {
    id = static_cast<InputId>(entries_.size());
    entries_.emplace_back();
    revisions_.emplace_back();
  }
  Entry& entry = entries_[id];
  // Must come before `holders` is set, or a compaction inside it would copy the old path as one in
  // use.
  store_path(entry, path);
  entry.hash = hash;
  entry.holders = 1;
  entry.seen = false;
  entry.has_stamp = false;
  revisions_[id] = next_revision_++;
  entry.checked = kUnchecked;
  slots_[at] = id;
  ++count_;
  return id;
}

bool Inputs::release(InputId id) {
  Entry& entry = entries_[id];
  if (--entry.holders != 0) return false;
  // Out of the slots, moving back the ids after it that would no longer be found past the gap.
  const std::size_t mask = slots_.size() - 1;
  std::size_t gap = slot_of(path(id), entry.hash);
  for (std::size_t at = (gap + 1) & mask; slots_[at] != kNoInput; at = (at + 1) & mask) {
    const std::size_t home = entries_[slots_[at]].hash & mask;
    // An id moves into the gap only if its home slot does not lie after the gap, counted around
    // the table's end. With the gap at 4 and an id at 5, home 3 gives 2 >= 1 and it moves; home 5
    // gives 0 >= 1 and it stays.
    if (((at - home) & mask) >= ((at - gap) & mask)) {
      slots_[gap] = slots_[at];
      gap = at;
    }
  }
  slots_[gap] = kNoInput;
  --count_;
  entry.has_stamp = false;
  entry.seen = false;
  revisions_[id] = 0;
  entry.checked = kUnchecked;
  free_.push_back(id);
  return true;
}

std::optional<InputId> Inputs::find(std::string_view path) const {
  // There are no slots before the first `acquire` or `reserve`, and `slot_of` needs some.
  if (slots_.empty()) return std::nullopt;
  std::string normal;
  if (!is_normal_path(path)) path = normal = normal_path(path);
  const InputId id = slots_[slot_of(path, hash_of(path))];
  if (id == kNoInput) return std::nullopt;
  return id;
}

namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;

std::int64_t ns_of(const std::timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * kNsPerSecond + time.tv_nsec;
}

std::timespec time_of(std::int64_t ns) {
  std::int64_t seconds = ns / kNsPerSecond, rest = ns % kNsPerSecond;
  // Division rounds towards zero, but `tv_nsec` may not be negative: -1 ns becomes -1 s and
  // 999999999 ns.
  if (rest < 0) {
    rest += kNsPerSecond;
    --seconds;
  }
  std::timespec time{};
  time.tv_sec = static_cast<std::time_t>(seconds);
  time.tv_nsec = static_cast<long>(rest);
  return time;
}

}  // namespace

Inputs::KeptStamp Inputs::kept_from(const FileStamp& stamp) {
  return {stamp.file.device, stamp.file.inode,   stamp.file.size,        ns_of(stamp.file.modified),
          ns_of(stamp.file.changed), stamp.link_inode, stamp.link_changed_ns, stamp.buffer};
}

std::optional<FileStamp> Inputs::stamp(InputId id) const {
  const Entry& entry = entries_[id];
  if (!entry.has_stamp) return std::nullopt;
  const KeptStamp& kept = entry.stamp;
  FileStamp stamp;
  stamp.file.device = kept.device;
  stamp.file.inode = kept.inode;
  stamp.file.mode = entry.mode;
  stamp.file.size = kept.size;
  stamp.file.modified = time_of(kept.modified_ns);
  stamp.file.changed = time_of(kept.changed_ns);
  stamp.link_inode = kept.link_inode;
  stamp.link_changed_ns = kept.link_changed_ns;
  stamp.buffer = kept.buffer;
  return stamp;
}

Revision Inputs::saw(InputId id, const std::optional<FileStamp>& stamp, std::uint64_t now) {
  Entry& entry = entries_[id];
  const KeptStamp kept = stamp ? kept_from(*stamp) : KeptStamp{};
  const mode_t mode = stamp ? stamp->file.mode : 0;
  if (!entry.seen || stamp.has_value() != entry.has_stamp ||
      (stamp && (mode != entry.mode || !(kept == entry.stamp)))) {
    entry.has_stamp = stamp.has_value();
    entry.stamp = kept;
    entry.mode = mode;
    // The first stamp seen moves nothing, since `acquire` already drew a fresh revision for the
    // input.
    if (entry.seen) revisions_[id] = next_revision_++;
    entry.seen = true;
  }
  entry.checked = now;
  return revisions_[id];
}

Revision Inputs::check(InputId id, const std::string& as_written, FileSource& files, std::uint64_t now) {
  Entry& entry = entries_[id];
  // Once a refresh has seen the stamp, the file is not looked at again, so its later steps get the
  // same answer.
  if (entry.checked == now) return revisions_[id];
  return saw(id, files.stamp(as_written), now);
}

void Inputs::touch(InputId id) {
  revisions_[id] = next_revision_++;
  // Makes the next `check` look at the file again, even within the same refresh.
  entries_[id].checked = kUnchecked;
}

void Inputs::reserve(std::size_t count, std::size_t path_bytes) {
  // Only ever more room: asked for less than it has, the slots would be made anew for nothing.
  if (count <= entries_.capacity()) return;
  // The paths' block too, at the length of those held so far (a page's path of 50 bytes when none is).
  if (path_bytes == 0) path_bytes = (count - entries_.size()) * (entries_.empty() ? 50 : paths_.size() / entries_.size() + 1);
  paths_.reserve(paths_.size() + path_bytes);
  entries_.reserve(count);
  revisions_.reserve(count);
  if (count * 2 > slots_.size()) make_slots(count);
}

}  // namespace tarnel::site
