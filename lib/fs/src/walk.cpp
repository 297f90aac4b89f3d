#include "tarnel/fs/walk.h"

#include "directory_reader.h"
#include "system.h"
#include "tarnel/path.h"
#include "tarnel/text.h"

namespace tarnel::fs {
namespace {

EntryType type_of_mode(mode_t mode) {
  if (S_ISDIR(mode)) return EntryType::Directory;
  if (S_ISREG(mode)) return EntryType::File;
  if (S_ISLNK(mode)) return EntryType::Symlink;
  return EntryType::Other;
}

WalkFailure failure_at(std::string path, const detail::SystemFailure& failure) {
  return WalkFailure{std::move(path), failure.text(), failure.error_number};
}

}  // namespace

std::string WalkFailure::display() const {
  if (!path) return os_text;
  return fill("IO error for operation on {}: {}", {*path, os_text});
}

Walker::Walker(std::string root) : root_(std::move(root)) {}

std::optional<WalkItem> Walker::next() {
  if (!started_) {
    started_ = true;
    return start();
  }
  // The directory yielded last is read only now, so its entries follow it directly.
  if (to_enter_) {
    std::string directory = std::move(*to_enter_);
    to_enter_.reset();
    if (auto failure = enter(directory, to_enter_is_root_)) return WalkItem(fail(std::move(*failure)));
  }
  while (!stack_.empty()) {
    Frame& top = stack_.back();
    if (top.next == top.entries.size()) {
      stack_.pop_back();
      continue;
    }
    const DirectoryEntry& entry = top.entries[top.next++];
    return visit(top, entry);
  }
  return std::nullopt;
}

// The root is the one path whose links are followed: a link to a directory is walked as it.
WalkItem Walker::start() {
  const auto status = detail::status_of(root_, true);
  if (!status) return fail(failure_at(root_, status.error()));
  const EntryType type = type_of_mode(status->st_mode);
  if (type == EntryType::Directory) {
    to_enter_ = root_;
    to_enter_is_root_ = true;
  }
  return WalkEntry{root_, type};
}

std::optional<WalkFailure> Walker::enter(const std::string& directory, bool follow_link) {
  // Below the root a directory is opened without following links, so one swapped for a link after
  // it was listed is refused rather than entered.
  auto entries = detail::read_directory(directory, follow_link);
  if (!entries) return failure_at(directory, entries.error());
  if (!entries->empty()) stack_.push_back(Frame{directory, std::move(entries).value(), 0});
  return std::nullopt;
}

WalkItem Walker::visit(const Frame& frame, const DirectoryEntry& entry) {
  std::string path = join_path(frame.directory, entry.name);
  EntryType type = entry.type;
  if (type == EntryType::Unknown) {
    // The file system keeps no types in its directories; ask the entry itself, without following it.
    const auto status = detail::status_of(path, false);
    if (!status) return fail(failure_at(std::move(path), status.error()));
    type = type_of_mode(status->st_mode);
  }
  if (type == EntryType::Directory) {
    to_enter_ = path;
    to_enter_is_root_ = false;
  }
  return WalkEntry{std::move(path), type};
}

Walker walk(std::string_view root) { return Walker(std::string(root)); }

}  // namespace tarnel::fs
