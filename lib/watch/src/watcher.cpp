#include "tarnel/watch/watcher.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tarnel/path.h"
#include "tarnel/watch/allocation_point.h"
#include "tarnel/fs/fs.h"

namespace tarnel::watch {
namespace {

constexpr std::uint32_t kWatchMask = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                     IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr auto kPollInterval = std::chrono::milliseconds(500);
constexpr auto kRetryInterval = std::chrono::milliseconds(200);

// Failures that pass: the same call may well succeed a moment later.
bool passing(int error_number) {
  return error_number == EMFILE || error_number == ENFILE || error_number == ENOMEM || error_number == EAGAIN ||
         error_number == ENOBUFS || error_number == EINTR;
}

bool inside(const std::string& real, const std::string& real_root) {
  return real == real_root || (real.size() > real_root.size() && real.starts_with(real_root) && real[real_root.size()] == '/');
}

std::optional<std::string> real_path_of(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  std::string real = resolved;
  std::free(resolved);
  return real;
}

Event event_of(std::uint32_t mask) {
  if (mask & IN_Q_OVERFLOW) return Event::Overflowed;
  if (mask & (IN_CREATE | IN_MOVED_TO)) return Event::Created;
  if (mask & (IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF)) return Event::Removed;
  if (mask & IN_ATTRIB) return Event::Status;
  return Event::Written;
}

}  // namespace

Watcher::Watcher(boost::asio::io_context& io, std::string root, std::function<void()> on_event)
    : io_(io),
      root_(std::move(root)),
      on_event_(std::move(on_event)),
      poll_timer_(io),
      retry_timer_(io),
      outside_timer_(io) {
  if (const char* faults = std::getenv("TARNEL_SERVE_TEST_FAULTS"); faults != nullptr && *faults != '\0') {
    faults_file_ = faults;
  }
}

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
  outside_polled_.clear();
  outside_seen_.clear();
  retry_.clear();
  last_snapshot_ = snapshot();
  changes_.add(root_, Event::Overflowed);  // events may have been missed while watches were missing
  schedule_poll();
}

// Only directories (and links) are yielded by the walk, so no path is made for the files, which are most
// entries. Each directory is watched before it is listed, so nothing made in it meanwhile goes unseen.
void Watcher::watch_tree(const std::string& directory) {
  if (polling_) return;
  fs::Walker walker = fs::walk(directory, fs::WalkOptions{.files = false});
  while (auto item = walker.next()) {
    if (!*item) {
      // An unreadable directory is the build's to report; one that could not be listed for a passing
      // reason is tried again.
      const fs::WalkFailure& failure = item->error();
      if (passing(failure.os_error)) unwatched(failure.path.value_or(directory));
      continue;
    }
    const fs::WalkEntry& entry = item->value();
    if (entry.type == fs::EntryType::Symlink) {
      link_found(entry.path);
      continue;
    }
    if (entry.type != fs::EntryType::Directory) continue;
    switch (add_watch(entry.path)) {
      case Added::Limit: return;
      case Added::Passing:
        unwatched(entry.path);
        walker.skip_entries();  // the retry walks them
        continue;
      case Added::Yes:
      case Added::Refused: break;
    }
    if (emfile_armed_) {
      emfile_armed_ = false;
      unwatched(entry.path);
      walker.skip_entries();
    }
  }
}

void Watcher::walked(const std::string& path, bool is_link) {
  if (polling_) return;
  if (is_link) {
    link_found(path);
    return;
  }
  switch (add_watch(path)) {
    case Added::Limit:
      // At the limit: polled from now on, before the caller reads anything in the directory.
      std::fprintf(stderr, "%s\n", polling_notice().c_str());
      fall_back();
      return;
    case Added::Passing: unwatched(path); return;
    case Added::Yes:
    case Added::Refused: break;
  }
  // A walk that cannot list a directory goes on without telling of the folders in it. Its link count
  // says how many it holds (two plus one per folder), so they can be counted off as they are told of.
  const auto key = [](std::string_view directory) {
    while (directory.size() > 1 && directory.back() == '/') directory.remove_suffix(1);
    return std::string(directory);
  };
  if (const auto parent = parent_path(path); parent && !parent->empty()) {
    if (const auto found = untold_.find(key(*parent)); found != untold_.end()) --found->second;
  }
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_nlink > 2) {
    untold_[key(path)] += static_cast<long>(status.st_nlink) - 2;
  }
}

void Watcher::watch_untold() {
  std::map<std::string, long> untold = std::move(untold_);
  untold_.clear();
  for (const auto& [directory, count] : untold) {
    if (count <= 0) continue;
    watch_tree(directory);
    // What happened in them before they were watched is not known.
    changes_.add(root_, Event::Overflowed);
  }
}

Watcher::Added Watcher::add_watch(const std::string& directory) {
  const int wd = ::inotify_add_watch(fd_, directory.c_str(), kWatchMask);
  if (wd >= 0) {
    directories_[wd] = directory;
    return Added::Yes;
  }
  if (errno == ENOSPC) {
    polling_ = true;
    notice_ = "the system's limit of inotify watches is reached (fs.inotify.max_user_watches)";
    return Added::Limit;
  }
  if (passing(errno)) return Added::Passing;
  // A directory that went away or may not be read: its parent's events still come (a change of its
  // permissions among them, which watches it again).
  return Added::Refused;
}

void Watcher::unwatched(const std::string& directory) {
  retry_.insert(directory);
  changes_.add(root_, Event::Overflowed);
  schedule_retry();
}

void Watcher::schedule_retry() {
  if (retry_pending_) return;
  retry_pending_ = true;
  retry_timer_.expires_after(kRetryInterval);
  retry_timer_.async_wait([this](const boost::system::error_code& error) {
    retry_pending_ = false;
    if (error) return;
    try {
      if (lost_) {
        make_up_for_loss();
        on_event_();
      }
      if (polling_ || retry_.empty()) return;
      retry_now();
      on_event_();
    } catch (const std::bad_alloc&) {
      lost_in_handler();
    }
  });
}

void Watcher::lost_in_handler() {
  lost_ = true;
  try {
    schedule_retry();
  } catch (const std::bad_alloc&) {
    // The next handler that runs makes up for it.
  }
}

void Watcher::make_up_for_loss() {
  if (!lost_) return;
  lost_ = false;
  if (polling_) {
    changes_.add(root_, Event::Overflowed);
  } else {
    rewatch_all();
  }
}

void Watcher::retry_now() {
  std::set<std::string> again = std::move(retry_);
  retry_.clear();
  for (const std::string& directory : again) watch_tree(directory);
  // What happened in them before they were watched is not known.
  changes_.add(root_, Event::Overflowed);
}

void Watcher::rewatch_all() {
  if (polling_) return;
  std::unordered_map<int, std::string> before = std::move(directories_);
  directories_.clear();
  const std::set<std::string> links_before = std::move(linked_);
  linked_.clear();
  watch_tree(root_);
  if (polling_) return;
  // Watches of directories no longer found (removed or moved away while the events were lost) go; those
  // below a directory that could not be listed now stay until it is.
  for (const auto& watched : before) {
    if (directories_.contains(watched.first)) continue;
    const std::string& path = watched.second;
    const bool below_unlisted = std::any_of(retry_.begin(), retry_.end(), [&path](const std::string& directory) {
      return path.size() > directory.size() && path.starts_with(directory) && path[directory.size()] == '/';
    });
    if (below_unlisted) {
      directories_.emplace(watched.first, path);
    } else {
      ::inotify_rm_watch(fd_, watched.first);
    }
  }
  for (const std::string& link : links_before) {
    if (!linked_.contains(link) && !named_.contains(link)) drop_outside(link);
  }
  // Outside folders may have new folders in them too.
  for (const std::string& path : named_) {
    drop_outside(path);
    add_outside(path);
  }
  update_link_targets();
  changes_.add(root_, Event::Overflowed);
}

void Watcher::read_faults() {
  if (faults_file_.empty()) return;
  std::ifstream in(faults_file_);
  std::string kind;
  long serial = 0;
  bool overflow = false;
  while (in >> kind >> serial) {
    if (kind == "overflow" && serial > overflow_seen_) {
      overflow_seen_ = serial;
      overflow = true;
    } else if (kind == "emfile" && serial > emfile_seen_) {
      emfile_seen_ = serial;
      emfile_armed_ = true;
    }
  }
  if (!overflow || polling_) return;
  // The queue overflowed: what is queued now is lost.
  for (;;) {
    const ssize_t got = ::read(fd_, buffer_, sizeof buffer_);
    if (got > 0 || (got < 0 && errno == EINTR)) continue;
    break;
  }
  rewatch_all();
}

void Watcher::read_events() {
  if (!stream_) return;
  stream_->async_wait(boost::asio::posix::stream_descriptor::wait_read, [this](const boost::system::error_code& error) {
    if (error) return;
    try {
      const std::size_t before = changes_.count();
      make_up_for_loss();
      drain();
      // The test hook fails here, once the events are taken from the queue: the worst moment.
      allocation_point(Handler::Watch);
      if (polling_) {
        std::fprintf(stderr, "%s\n", polling_notice().c_str());
        fall_back();
      } else {
        read_events();
      }
      if (changes_.count() != before) on_event_();
    } catch (const std::bad_alloc&) {
      lost_in_handler();
      if (!polling_) read_events();
    }
  });
}

void Watcher::drain() {
  if (polling_) {
    poll_now();
    return;
  }
  read_faults();
  // A folder not watched yet may have changed in any way; it is tried again at once (the failure may
  // have passed), and again by the timer while it fails.
  if (!retry_.empty()) retry_now();
  if (!outside_polled_.empty()) poll_outside();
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
  bool overflowed = false;
  bool entries_changed = false;
  while (offset + sizeof(inotify_event) <= size) {
    inotify_event event{};
    std::memcpy(&event, data + offset, sizeof event);
    const char* name = data + offset + sizeof(inotify_event);
    offset += sizeof(inotify_event) + event.len;
    if (event.mask & IN_Q_OVERFLOW) {
      overflowed = true;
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
    report(path, event_of(event.mask), (event.mask & IN_ISDIR) != 0);
    if (event.mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF)) {
      entries_changed = true;
    }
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
  // Links inside may name something else now that entries came or went.
  if (entries_changed && !link_targets_.empty()) update_link_targets();
  // The events lost may have made folders that are not watched yet, or moved watched ones.
  if (overflowed) rewatch_all();
}

// The event, and the same under every link of the project that names its path or a folder above it.
void Watcher::report(const std::string& path, Event event, bool directory) {
  changes_.add(path, event, directory);
  for (const auto& [link, target] : link_targets_) {
    if (path == target) {
      changes_.add(link, event, directory);
    } else if (path.size() > target.size() && path.starts_with(target) && path[target.size()] == '/') {
      changes_.add(link + path.substr(target.size()), event, directory);
    }
  }
}

// Resolves every link of the project again; a link that names something else inside now is reported.
void Watcher::update_link_targets() {
  std::map<std::string, std::string> now;
  if (!real_root_.empty()) {
    for (const std::string& link : linked_) {
      const auto real = real_path_of(link);
      if (!real || !inside(*real, real_root_)) continue;
      now.emplace(link, real->size() == real_root_.size() ? root_ : join_path(root_, real->substr(real_root_.size() + 1)));
    }
  }
  for (const std::string& link : linked_) {
    const auto old = link_targets_.find(link);
    const auto fresh = now.find(link);
    const bool was = old != link_targets_.end();
    const bool is = fresh != now.end();
    if (was != is || (was && old->second != fresh->second)) changes_.add(link, Event::Status);
  }
  link_targets_ = std::move(now);
}

void Watcher::watch_outside(const std::vector<std::string>& paths) {
  // The caller's walk is over: the folders it did not tell of (it could not list their folder) are
  // watched now.
  if (!untold_.empty()) watch_untold();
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
  update_link_targets();
}

void Watcher::links_gone(const std::string& path) {
  const std::string prefix = path + "/";
  for (auto it = linked_.lower_bound(path); it != linked_.end() && (*it == path || it->starts_with(prefix));) {
    if (!named_.contains(*it)) drop_outside(*it);
    link_targets_.erase(*it);
    it = linked_.erase(it);
  }
}

// Watches stay on a directory while any path still needs it: one directory may hold several of them,
// and the system hands back the same watch for it each time.
void Watcher::drop_outside(const std::string& reported) {
  if (outside_added_.erase(reported) == 0) return;
  outside_missing_.erase(reported);
  if (outside_polled_.erase(reported) != 0) {
    std::erase_if(outside_seen_, [&reported](const auto& seen) {
      return seen.first == reported || (seen.first.starts_with(reported) && seen.first[reported.size()] == '/');
    });
  }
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
  if (wd >= 0) {
    outside_[wd].push_back(Outside{directory, reported, std::string(*name), reported});
  } else {
    poll_outside_instead(reported);
  }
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

// A folder outside, with every folder below it; what cannot be watched is polled instead.
void Watcher::watch_outside_tree(const std::string& real, const std::string& reported, const std::string& owner) {
  fs::Walker walker = fs::walk(real, fs::WalkOptions{.files = false});
  while (auto item = walker.next()) {
    if (!*item) {
      if (passing(item->error().os_error)) poll_outside_instead(owner);
      continue;
    }
    const fs::WalkEntry& entry = item->value();
    if (entry.type != fs::EntryType::Directory) continue;
    const std::string shown = reported + entry.path.substr(real.size());
    const int wd = ::inotify_add_watch(fd_, entry.path.c_str(), kWatchMask);
    if (wd < 0) {
      if (errno != ENOENT) poll_outside_instead(owner);
      walker.skip_entries();
      continue;
    }
    outside_[wd].push_back(Outside{entry.path, shown, {}, owner});
  }
}

void Watcher::poll_outside_instead(const std::string& owner) {
  if (polling_ || !outside_polled_.insert(owner).second) return;
  snapshot_outside(owner, outside_seen_);
  schedule_outside_poll();
}

void Watcher::schedule_outside_poll() {
  if (outside_poll_pending_) return;
  outside_poll_pending_ = true;
  outside_timer_.expires_after(kPollInterval);
  outside_timer_.async_wait([this](const boost::system::error_code& error) {
    outside_poll_pending_ = false;
    if (error || polling_ || outside_polled_.empty()) return;
    try {
      const std::size_t before = changes_.count();
      poll_outside();
      if (changes_.count() != before) on_event_();
    } catch (const std::bad_alloc&) {
      lost_in_handler();
    }
    schedule_outside_poll();
  });
}

void Watcher::poll_outside() {
  std::map<std::string, Seen> now;
  for (const std::string& owner : outside_polled_) snapshot_outside(owner, now);
  report_differences(outside_seen_, now);
  outside_seen_ = std::move(now);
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

// Every entry of the project with its full stamp; for a link, also the stamp of what it names. A walk that
// could not list a directory for a passing reason cannot be compared: everything is verified then.
std::map<std::string, Watcher::Seen> Watcher::snapshot() {
  std::map<std::string, Seen> seen;
  std::vector<std::string> links;
  fs::Walker walker = fs::walk(root_, fs::WalkOptions{.status = true});
  while (auto item = walker.next()) {
    if (!*item) {
      if (passing(item->error().os_error)) changes_.add(root_, Event::Overflowed);
      continue;
    }
    const fs::WalkEntry& entry = item->value();
    Seen entry_seen{entry.type == fs::EntryType::Directory, *entry.stamp, std::nullopt};
    if (entry.type == fs::EntryType::Symlink) {
      entry_seen.named = fs::stamp_of_path(entry.path, true);
      links.push_back(entry.path);
    }
    seen.emplace(entry.path, entry_seen);
  }
  for (const std::string& path : named_) snapshot_outside(path, seen);
  for (const std::string& path : links) snapshot_outside(path, seen);
  return seen;
}

// What the build reads outside the project, under the path it is named or linked by: a folder with
// everything below it, or one file.
void Watcher::snapshot_outside(const std::string& reported, std::map<std::string, Seen>& seen) {
  const auto real = real_path_of(reported);
  if (!real) return;  // not there: it shows as created once it is
  if (real_root_.empty() || inside(*real, real_root_)) return;  // polled with it
  fs::Walker walker = fs::walk(*real, fs::WalkOptions{.status = true});
  while (auto item = walker.next()) {
    if (!*item) {
      if (passing(item->error().os_error)) changes_.add(root_, Event::Overflowed);
      continue;
    }
    const fs::WalkEntry& entry = item->value();
    Seen entry_seen{entry.type == fs::EntryType::Directory, *entry.stamp, std::nullopt};
    if (entry.type == fs::EntryType::Symlink) entry_seen.named = fs::stamp_of_path(entry.path, true);
    seen.emplace(reported + entry.path.substr(real->size()), entry_seen);
  }
}

void Watcher::poll_now() {
  auto now = snapshot();
  report_differences(last_snapshot_, now);
  last_snapshot_ = std::move(now);
}

void Watcher::report_differences(const std::map<std::string, Seen>& before, const std::map<std::string, Seen>& now) {
  for (const auto& [path, seen] : now) {
    const auto old = before.find(path);
    if (old == before.end()) {
      changes_.add(path, Event::Created, seen.directory);
    } else if (old->second.directory != seen.directory) {
      // A file replaced by a folder or back.
      changes_.add(path, Event::Removed, old->second.directory);
      changes_.add(path, Event::Created, seen.directory);
    } else if (old->second.stamp != seen.stamp || old->second.named != seen.named) {
      // A folder's own times change whenever an entry comes or goes, which shows by itself; its mode
      // (made unreadable, or readable again) changes what it lists.
      const bool listing_may_differ = seen.directory && old->second.stamp.mode != seen.stamp.mode;
      changes_.add(path, Event::Status, listing_may_differ);
    }
  }
  for (const auto& [path, seen] : before) {
    if (!now.contains(path)) changes_.add(path, Event::Removed, seen.directory);
  }
}

void Watcher::schedule_poll() {
  poll_timer_.expires_after(kPollInterval);
  poll_timer_.async_wait([this](const boost::system::error_code& error) {
    if (error) return;
    try {
      const std::size_t before = changes_.count();
      make_up_for_loss();
      poll_now();
      allocation_point(Handler::Poll);  // the test hook: after the differences were taken in
      if (changes_.count() != before) on_event_();
    } catch (const std::bad_alloc&) {
      lost_in_handler();
    }
    schedule_poll();
  });
}

}  // namespace tarnel::watch
