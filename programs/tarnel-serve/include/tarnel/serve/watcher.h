#pragma once
// Watching a project directory: inotify with a watch on every directory below the project (added as
// directories appear), read on the server's event loop. When the system's watch limit is reached, it
// says so once and falls back to comparing the tree's status every so often.

#include <sys/inotify.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "tarnel/serve/changes.h"
#include "tarnel/site/file_stamp.h"

namespace tarnel::serve {

class Watcher {
 public:
  /// `on_event` runs on the loop after each batch of events that added something to the changes.
  Watcher(boost::asio::io_context& io, std::string root, std::function<void()> on_event);
  ~Watcher();

  /// Adds the watches and starts reading. Returns a notice for the user when it had to fall back to
  /// polling, or an empty text. With `tree_walked_by_caller`, no directory is watched yet: the caller
  /// walks the project and tells of each directory with `walked` before it lists it (the walk the first
  /// build makes anyway: the project listed once, not twice).
  std::string start(bool tree_walked_by_caller = false);
  /// A directory of the project about to be listed, or a symbolic link found in it (`is_link`).
  void walked(const std::string& path, bool is_link);
  /// Watches every directory of the project, for a caller whose walk did not get through.
  void watch_whole_tree() { watch_tree(root_); }
  /// Takes in every event already queued (the events of completed writes are), without waiting.
  void drain();
  ChangeCollector& changes() { return changes_; }
  /// Also watches `paths` where they lie outside the project (a folder with everything below it, a
  /// file through its folder), reporting their events under the path as given: what the configuration
  /// and layout names point the build at now. Paths named before and not now are no longer watched.
  /// The targets of symbolic links inside the project are watched the same way while the links are
  /// there. When polling, all of them are polled with the project.
  void watch_outside(const std::vector<std::string>& paths);

 private:
  struct Seen {
    bool directory = false;
    std::optional<site::FileStamp> stamp;
  };

  void watch_tree(const std::string& directory);
  bool add_watch(const std::string& directory);
  void read_events();
  void handle_buffer(const char* data, std::size_t size);
  void fall_back();
  std::string polling_notice() const;
  void poll_now();
  void schedule_poll();
  std::map<std::string, Seen> snapshot() const;
  void snapshot_outside(const std::string& reported, std::map<std::string, Seen>& seen) const;
  // A watched directory outside the project: its real path, and the path its events are reported under;
  // for a single file watched through its directory, that file's name; and the outside path (named or
  // linked) it is watched for.
  struct Outside {
    std::string real;
    std::string reported;
    std::string only;
    std::string owner;
  };
  void add_outside(const std::string& reported);
  void add_missing(const std::string& reported);
  void drop_outside(const std::string& reported);
  void link_found(const std::string& path);
  void links_gone(const std::string& path);
  void watch_outside_tree(const std::string& real, const std::string& reported, const std::string& owner);
  void handle_outside(const std::vector<Outside>& watched, const inotify_event& event, const char* name);

  boost::asio::io_context& io_;
  std::string root_;
  std::function<void()> on_event_;
  int fd_ = -1;
  std::unique_ptr<boost::asio::posix::stream_descriptor> stream_;
  std::unordered_map<int, std::string> directories_;  // watch descriptor → directory path
  std::unordered_map<int, std::vector<Outside>> outside_;  // watch descriptor → what it stands for
  std::set<std::string> named_;    // the paths last given to watch_outside
  std::set<std::string> linked_;   // the symbolic links found inside the project
  std::unordered_set<std::string> outside_added_;  // the named or linked paths resolved and watched
  std::unordered_set<std::string> outside_missing_;  // of those, the ones not there, watched in their folder
  std::string real_root_;
  bool polling_ = false;
  std::string notice_;
  std::map<std::string, Seen> last_snapshot_;
  boost::asio::steady_timer poll_timer_;
  alignas(8) char buffer_[64 * 1024];
  ChangeCollector changes_;
};

}  // namespace tarnel::serve
