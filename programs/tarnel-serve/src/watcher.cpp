#include "tarnel/serve/watcher.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "tarnel/path.h"
#include "tarnel/fs/fs.h"

namespace tarnel::serve {
namespace {

constexpr std::uint32_t kWatchMask = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                     IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr auto kPollInterval = std::chrono::milliseconds(500);

Event event_of(std::uint32_t mask) {
  if (mask & IN_Q_OVERFLOW) return Event::Overflowed;
  if (mask & (IN_CREATE | IN_MOVED_TO)) return Event::Created;
  if (mask & (IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF)) return Event::Removed;
  if (mask & IN_ATTRIB) return Event::Status;
  return Event::Written;
}

}  // namespace

Watcher::Watcher(boost::asio::io_context& io, std::string root, std::function<void()> on_event)
    : io_(io), root_(std::move(root)), on_event_(std::move(on_event)), poll_timer_(io) {}

Watcher::~Watcher() {
  if (stream_) stream_->close();  // closes fd_
}

std::string Watcher::start(bool tree_walked_by_caller) {
  if (char* real = ::realpath(root_.c_str(), nullptr)) {
    real_root_ = real;
    std::free(real);
  }
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ >= 0) {
    stream_ = std::make_unique<boost::asio::posix::stream_descriptor>(io_, fd_);
    if (!tree_walked_by_caller) watch_tree(root_);
  } else {
    polling_ = true;
    notice_ = "inotify is not available (" + std::string(std::strerror(errno)) + ")";
  }
  if (polling_) {
    fall_back();
    return polling_notice();
  }
  read_events();
  return {};
}

std::string Watcher::polling_notice() const {
  return "tarnel-serve: " + notice_ + "; watching \"" + root_ + "\" by polling every 0.5 s instead.";
}

void Watcher::fall_back() {
  polling_ = true;
  if (stream_) stream_->close();
  stream_.reset();
  directories_.clear();
  outside_.clear();  // the watches went with the descriptor; what the build reads outside is polled
  outside_added_.clear();
  last_snapshot_ = snapshot();
  changes_.add(root_, Event::Overflowed);  // events may have been missed while watches were missing
  schedule_poll();
}

// Only directories are watched, so only directories are listed: no path is made for the files, which
// are most entries.
void Watcher::watch_tree(const std::string& directory) {
  if (polling_) return;
  std::vector<std::string> pending{directory};
  while (!pending.empty()) {
    const std::string current = std::move(pending.back());
    pending.pop_back();
    if (!add_watch(current)) return;
    auto entries = fs::list_directory(current);
    if (!entries) continue;  // an unreadable directory: the build reports it
    for (const fs::DirectoryEntry& entry : *entries) {
      if (entry.type == fs::EntryType::Symlink) link_found(join_path(current, entry.name));
      if (entry.type != fs::EntryType::Directory && entry.type != fs::EntryType::Unknown) continue;
      std::string path = join_path(current, entry.name);
      struct stat status {};
      if (entry.type == fs::EntryType::Directory || (::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode))) {
        pending.push_back(std::move(path));
      }
    }
  }
}

void Watcher::walked(const std::string& path, bool is_link) {
  if (polling_) return;
  if (is_link) {
    link_found(path);
  } else if (!add_watch(path)) {
    // At the limit: polled from now on, before the caller reads anything in the directory.
    std::fprintf(stderr, "%s\n", polling_notice().c_str());
    fall_back();
  }
}

bool Watcher::add_watch(const std::string& directory) {
  const int wd = ::inotify_add_watch(fd_, directory.c_str(), kWatchMask);
  if (wd >= 0) {
    directories_[wd] = directory;
    return true;
  }
  if (errno == ENOSPC) {
    polling_ = true;
    notice_ = "the system's limit of inotify watches is reached (fs.inotify.max_user_watches)";
    return false;
  }
  return true;  // a directory that went away or cannot be watched: its parent's events still come
}

void Watcher::read_events() {
  if (!stream_) return;
  stream_->async_wait(boost::asio::posix::stream_descriptor::wait_read, [this](const boost::system::error_code& error) {
    if (error) return;
    const std::size_t before = changes_.count();
    drain();
    if (polling_) {
      std::fprintf(stderr, "%s\n", polling_notice().c_str());
      fall_back();
    } else {
      read_events();
    }
    if (changes_.count() != before) on_event_();
  });
}

void Watcher::drain() {
  if (polling_) {
    poll_now();
    return;
  }
  for (;;) {
    const ssize_t got = ::read(fd_, buffer_, sizeof buffer_);
    if (got <= 0) {
      if (got < 0 && errno == EINTR) continue;
      return;
    }
    handle_buffer(buffer_, static_cast<std::size_t>(got));
  }
}

void Watcher::handle_buffer(const char* data, std::size_t size) {
  std::size_t offset = 0;
  while (offset + sizeof(inotify_event) <= size) {
    inotify_event event{};
    std::memcpy(&event, data + offset, sizeof event);
    const char* name = data + offset + sizeof(inotify_event);
    offset += sizeof(inotify_event) + event.len;
    if (event.mask & IN_Q_OVERFLOW) {
      changes_.add(root_, Event::Overflowed);
      continue;
    }
    if (const auto outside = outside_.find(event.wd); outside != outside_.end()) {
      if (event.mask & IN_IGNORED) {
        // The folder went: what needed it is watched afresh when next named, or linked, and there.
        std::vector<std::string> owners;
        for (const Outside& watched : outside->second) owners.push_back(watched.owner);
        outside_.erase(outside);
        for (const std::string& owner : owners) drop_outside(owner);
      } else {
        handle_outside(outside->second, event, event.len > 0 ? name : "");
      }
      continue;
    }
    const auto found = directories_.find(event.wd);
    if (found == directories_.end()) continue;
    if (event.mask & IN_IGNORED) {
      directories_.erase(found);
      continue;
    }
    const std::string directory = found->second;
    const std::string path = event.len > 0 && name[0] != '\0' ? join_path(directory, name) : directory;
    if ((event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) && directory == root_) {
      changes_.add(root_, Event::Overflowed);
      continue;
    }
    changes_.add(path, event_of(event.mask), (event.mask & IN_ISDIR) != 0);
    if (event.mask & (IN_DELETE | IN_MOVED_FROM)) links_gone(path);
    if (event.mask & IN_ISDIR) {
      if (event.mask & IN_MOVED_FROM) {
        // Watches below a directory renamed away keep its old path: drop them; the new name is watched
        // afresh when its IN_MOVED_TO arrives.
        const std::string prefix = path + "/";
        for (auto it = directories_.begin(); it != directories_.end();) {
          if (it->second == path || it->second.starts_with(prefix)) {
            ::inotify_rm_watch(fd_, it->first);
            it = directories_.erase(it);
          } else {
            ++it;
          }
        }
      }
      // A new directory, or one whose permissions changed and that could not be watched before (adding
      // a watch again is harmless: the system hands back the same one).
      if (event.mask & (IN_CREATE | IN_MOVED_TO | IN_ATTRIB)) watch_tree(path);
    } else if (event.mask & (IN_CREATE | IN_MOVED_TO)) {
      // A link made or put in place of another (its target may be another now), or a file in its place.
      struct stat status {};
      if (::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
        link_found(path);
      } else {
        links_gone(path);
      }
    }
  }
}

void Watcher::watch_outside(const std::vector<std::string>& paths) {
  std::set<std::string> now(paths.begin(), paths.end());
  for (const std::string& before : named_) {
    if (!now.contains(before) && !linked_.contains(before)) drop_outside(before);
  }
  named_ = std::move(now);
  // A path watched while it was missing is watched as what it is once it is there.
  for (auto it = outside_missing_.begin(); it != outside_missing_.end();) {
    const std::string path = *it++;
    if (::access(path.c_str(), F_OK) == 0) drop_outside(path);
  }
  for (const std::string& path : named_) add_outside(path);
  for (const std::string& path : linked_) add_outside(path);
}

void Watcher::link_found(const std::string& path) {
  linked_.insert(path);
  drop_outside(path);  // a link made again may point elsewhere
  add_outside(path);
}

void Watcher::links_gone(const std::string& path) {
  const std::string prefix = path + "/";
  for (auto it = linked_.lower_bound(path); it != linked_.end() && (*it == path || it->starts_with(prefix));) {
    if (!named_.contains(*it)) drop_outside(*it);
    it = linked_.erase(it);
  }
}

// Watches stay on a directory while any path still needs it: one directory may hold several of them,
// and the system hands back the same watch for it each time.
void Watcher::drop_outside(const std::string& reported) {
  if (outside_added_.erase(reported) == 0) return;
  outside_missing_.erase(reported);
  for (auto it = outside_.begin(); it != outside_.end();) {
    std::erase_if(it->second, [&reported](const Outside& outside) { return outside.owner == reported; });
    if (it->second.empty()) {
      ::inotify_rm_watch(fd_, it->first);
      it = outside_.erase(it);
    } else {
      ++it;
    }
  }
}

void Watcher::add_outside(const std::string& reported) {
  if (polling_ || real_root_.empty() || !outside_added_.insert(reported).second) return;
  char* resolved = ::realpath(reported.c_str(), nullptr);
  if (resolved == nullptr) {
    add_missing(reported);
    return;
  }
  const std::string real = resolved;
  std::free(resolved);
  if (real == real_root_ || real.starts_with(real_root_ + "/")) return;  // watched with the project
  struct stat status {};
  if (::stat(real.c_str(), &status) != 0) return;
  if (S_ISDIR(status.st_mode)) {
    watch_outside_tree(real, reported, reported);
    return;
  }
  const auto parent = parent_path(real);
  const auto name = file_name(real);
  if (!parent || !name) return;
  const std::string directory = parent->empty() ? std::string("/") : std::string(*parent);
  const int wd = ::inotify_add_watch(fd_, directory.c_str(), kWatchMask);
  if (wd >= 0) outside_[wd].push_back(Outside{directory, reported, std::string(*name), reported});
}

// A path the build reads that is not there (a layout not written yet, a folder to copy that was
// removed) is watched in its folder, so that making it is seen; without a folder, it is tried again when
// it is named or linked again.
void Watcher::add_missing(const std::string& reported) {
  const auto parent = parent_path(reported);
  const auto name = file_name(reported);
  char* resolved = parent && name ? ::realpath(parent->empty() ? "/" : std::string(*parent).c_str(), nullptr) : nullptr;
  if (resolved == nullptr) {
    outside_added_.erase(reported);
    return;
  }
  const std::string directory = resolved;
  std::free(resolved);
  if (directory == real_root_ || directory.starts_with(real_root_ + "/")) return;  // watched with the project
  const int wd = ::inotify_add_watch(fd_, directory.c_str(), kWatchMask);
  if (wd < 0) {
    outside_added_.erase(reported);
    return;
  }
  outside_[wd].push_back(Outside{directory, reported, std::string(*name), reported});
  outside_missing_.insert(reported);
}

void Watcher::watch_outside_tree(const std::string& real, const std::string& reported, const std::string& owner) {
  std::vector<std::pair<std::string, std::string>> pending{{real, reported}};
  while (!pending.empty()) {
    auto [directory, shown] = std::move(pending.back());
    pending.pop_back();
    const int wd = ::inotify_add_watch(fd_, directory.c_str(), kWatchMask);
    if (wd < 0) continue;
    outside_[wd].push_back(Outside{directory, shown, {}, owner});
    auto entries = fs::list_directory(directory);
    if (!entries) continue;
    for (const fs::DirectoryEntry& entry : *entries) {
      if (entry.type == fs::EntryType::Directory) {
        pending.emplace_back(join_path(directory, entry.name), join_path(shown, entry.name));
      }
    }
  }
}

void Watcher::handle_outside(const std::vector<Outside>& watched, const inotify_event& event, const char* name) {
  const bool directory = (event.mask & IN_ISDIR) != 0;
  // Copied: watching a new folder below adds to the list being walked.
  const std::vector<Outside> all = watched;
  for (const Outside& outside : all) {
    if (!outside.only.empty()) {
      if (outside.only == name) changes_.add(outside.reported, event_of(event.mask), directory);
      continue;
    }
    const std::string path = name[0] != '\0' ? join_path(outside.reported, name) : outside.reported;
    changes_.add(path, event_of(event.mask), directory);
    if (directory && (event.mask & (IN_CREATE | IN_MOVED_TO))) {
      watch_outside_tree(join_path(outside.real, name), path, outside.owner);
    }
  }
}

std::map<std::string, Watcher::Seen> Watcher::snapshot() const {
  std::map<std::string, Seen> seen;
  std::vector<std::string> links;
  fs::Walker walker = fs::walk(root_);
  while (auto item = walker.next()) {
    if (!*item) continue;
    const fs::WalkEntry& entry = item->value();
    seen.emplace(entry.path, Seen{entry.type == fs::EntryType::Directory, site::stamp_of(entry.path)});
    if (entry.type == fs::EntryType::Symlink) links.push_back(entry.path);
  }
  for (const std::string& path : named_) snapshot_outside(path, seen);
  for (const std::string& path : links) snapshot_outside(path, seen);
  return seen;
}

// What the build reads outside the project, under the path it is named or linked by: a folder with
// everything below it, or one file.
void Watcher::snapshot_outside(const std::string& reported, std::map<std::string, Seen>& seen) const {
  char* resolved = ::realpath(reported.c_str(), nullptr);
  if (resolved == nullptr) return;  // not there: it shows as created once it is
  const std::string real = resolved;
  std::free(resolved);
  if (real_root_.empty() || real == real_root_ || real.starts_with(real_root_ + "/")) return;  // polled with it
  fs::Walker walker = fs::walk(real);
  while (auto item = walker.next()) {
    if (!*item) continue;
    const fs::WalkEntry& entry = item->value();
    seen.emplace(reported + entry.path.substr(real.size()),
                 Seen{entry.type == fs::EntryType::Directory, site::stamp_of(entry.path)});
  }
}

void Watcher::poll_now() {
  auto now = snapshot();
  for (const auto& [path, seen] : now) {
    const auto old = last_snapshot_.find(path);
    if (old == last_snapshot_.end()) {
      changes_.add(path, Event::Created, seen.directory);
    } else if (old->second.stamp != seen.stamp || old->second.directory != seen.directory) {
      changes_.add(path, Event::Status);
    }
  }
  for (const auto& [path, seen] : last_snapshot_) {
    if (!now.contains(path)) changes_.add(path, Event::Removed, seen.directory);
  }
  last_snapshot_ = std::move(now);
}

void Watcher::schedule_poll() {
  poll_timer_.expires_after(kPollInterval);
  poll_timer_.async_wait([this](const boost::system::error_code& error) {
    if (error) return;
    const std::size_t before = changes_.count();
    poll_now();
    schedule_poll();
    if (changes_.count() != before) on_event_();
  });
}

}  // namespace tarnel::serve
