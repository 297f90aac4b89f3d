#include "inputs.h"

namespace tarnel::site {

InputId Inputs::acquire(std::string_view path) {
  const auto found = is_normal_path(path) ? index_.find(path) : index_.find(normal_path(path));
  if (found != index_.end()) {
    ++entries_[found->second].holders;
    return found->second;
  }
  InputId id;
  if (!free_.empty()) {
    id = free_.back();
    free_.pop_back();
  } else {
    id = static_cast<InputId>(entries_.size());
    entries_.emplace_back();
  }
  const auto at = index_.emplace(normal_path(path), id).first;
  entries_[id] = Entry{&at->first, std::nullopt, next_revision_++, kUnchecked, 1, false};
  return id;
}

bool Inputs::release(InputId id) {
  Entry& entry = entries_[id];
  if (--entry.holders != 0) return false;
  index_.erase(*entry.path);
  entry = Entry{};
  free_.push_back(id);
  return true;
}

std::optional<InputId> Inputs::find(std::string_view path) const {
  const auto found = is_normal_path(path) ? index_.find(path) : index_.find(normal_path(path));
  if (found == index_.end()) return std::nullopt;
  return found->second;
}

Revision Inputs::saw(InputId id, const std::optional<FileStamp>& stamp, std::uint64_t now) {
  Entry& entry = entries_[id];
  if (!entry.seen || stamp != entry.stamp) {
    entry.stamp = stamp;
    if (entry.seen) entry.revision = next_revision_++;
    entry.seen = true;
  }
  entry.checked = now;
  return entry.revision;
}

Revision Inputs::check(InputId id, const std::string& as_written, FileSource& files, std::uint64_t now) {
  Entry& entry = entries_[id];
  if (entry.checked == now) return entry.revision;
  return saw(id, files.stamp(as_written), now);
}

void Inputs::touch(InputId id) {
  Entry& entry = entries_[id];
  entry.revision = next_revision_++;
  entry.checked = kUnchecked;
}

void Inputs::reserve(std::size_t count) {
  // Only ever more room: asked for less than it has, the index would make its buckets fewer.
  if (count <= entries_.capacity()) return;
  index_.reserve(count);
  entries_.reserve(count);
}

}  // namespace tarnel::site
