#include "tarnel/fs/walk.h"

#include "tarnel/path.h"
#include "tarnel/text.h"
#include "tarnel/utf8.h"

namespace tarnel::fs {
namespace {

WalkFailure failure_at(std::string path, SourceFailure failure) {
  return WalkFailure{std::move(path), std::move(failure.text), failure.error_number};
}

}  // namespace

std::string WalkFailure::display() const {
  if (!path) return os_text;
  return fill("IO error for operation on {}: {}", {*path, os_text});
}

Walker::Walker(std::string root, WalkOptions options, TreeSource& source)
    : root_(std::move(root)), options_(options), source_(&source) {}

std::optional<WalkItem> Walker::next() {
  if (!started_) {
    started_ = true;
    return start();
  }
  // The directory yielded last is read only now, so its entries follow it directly.
  if (to_enter_) {
    std::string directory = std::move(*to_enter_);
    to_enter_.reset();
    const bool follow = to_enter_is_root_ || options_.follow_links;
    if (auto failure = enter(directory, follow, to_enter_level_ + 1)) return WalkItem(fail(std::move(*failure)));
  }
  while (!stack_.empty()) {
    Frame& top = stack_.back();
    if (top.next == top.entries.size()) {
      stack_.pop_back();
      continue;
    }
    const DirectoryEntry& entry = top.entries[top.next++];
    if (auto item = visit(top, entry)) return item;
  }
  return std::nullopt;
}

// The root is the one path whose links are always followed: a link to a directory is walked as it.
WalkItem Walker::start() {
  auto status = source_->status(root_, true);
  if (!status) return fail(failure_at(root_, std::move(status).error()));
  const EntryType type = type_of_mode(status->mode);
  if (type == EntryType::Directory && enters(1)) {
    to_enter_ = root_;
    to_enter_is_root_ = true;
    to_enter_level_ = 1;
  }
  WalkEntry entry{root_, type, std::nullopt};
  if (options_.status) entry.stamp = *status;
  return entry;
}

std::optional<WalkFailure> Walker::enter(const std::string& directory, bool follow_link, std::uint64_t level) {
  // Below the root a directory is opened without following links (unless they are followed), so one
  // swapped for a link after it was listed is refused rather than entered.
  auto entries = source_->entries(directory, follow_link);
  if (!entries) return failure_at(directory, std::move(entries).error());
  if (!entries->empty()) stack_.push_back(Frame{directory, std::move(entries).value(), 0, level});
  return std::nullopt;
}

std::optional<WalkItem> Walker::visit(const Frame& frame, const DirectoryEntry& entry) {
  EntryType type = entry.type;
  if (!options_.files && !options_.follow_links &&
      (type == EntryType::File || type == EntryType::Other)) {
    return std::nullopt;
  }
  std::string path = join_path(frame.directory, entry.name);
  if (options_.utf8_names && !utf8::is_valid(entry.name)) {
    return WalkItem(fail(WalkFailure{std::move(path), "Invalid path", 0, true}));
  }
  const bool follow = options_.follow_links && (type == EntryType::Symlink || type == EntryType::Unknown);
  std::optional<Stamp> stamp;
  if (type == EntryType::Unknown || follow || options_.status) {
    // The entry itself is asked: an entry gone while its directory was read, a link to follow, or a status.
    auto status = source_->status(path, options_.follow_links);
    if (!status) return WalkItem(fail(failure_at(std::move(path), std::move(status).error())));
    type = type_of_mode(status->mode);
    if (options_.status) stamp = *status;
  }
  if (!options_.files && type != EntryType::Directory && type != EntryType::Symlink) return std::nullopt;
  if (type == EntryType::Directory && enters(frame.level)) {
    to_enter_ = path;
    to_enter_is_root_ = false;
    to_enter_level_ = frame.level;
  }
  return WalkItem(WalkEntry{std::move(path), type, stamp});
}

Walker walk(std::string_view root, WalkOptions options, TreeSource& source) {
  return Walker(std::string(root), options, source);
}

}  // namespace tarnel::fs
