#pragma once
// Watching a project directory: inotify with a watch on every directory below the project (added as
// directories appear), read on the caller's event loop. Events are hints of where to look first; where
// they cannot be trusted the changes say "everything" (verify every input): after a queue overflow
// (then every directory is watched afresh), and while a directory could not be watched or listed for a
// passing reason (out of memory or descriptors; tried again every so often until it is). When the
// system's watch limit is reached, it says so once and falls back to comparing every entry's full stamp
// (device, inode, mode, size, modification and status-change times) every so often.
//
// Symbolic links in the project: a link to something outside has its target watched (a folder with
// everything below it), or polled where it cannot be watched; a change to what a link inside names is
// reported under the link's path too.
//
// For tests, TARNEL_SERVE_TEST_FAULTS names a file of lines "overflow N" and "emfile N": before it next
// reads events, the watcher applies each line whose number N is higher than the last of its kind seen,
// "overflow" as a queue overflow that lost the events queued, "emfile" as "Too many open files" when it
// next lists a directory. Without the variable nothing is read.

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

#include "tarnel/fs/stamp.h"
#include "tarnel/watch/changes.h"

namespace tarnel::watch {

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
  /// A directory of the project about to be listed, or a symbolic link found in it (`is_link`). The
  /// folders of a directory that the walk could not list, and so never told of, are watched at the next
  /// watch_outside (which follows the end of each refresh).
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
    fs::Stamp stamp;                 // the entry's own
    std::optional<fs::Stamp> named;  // for a symbolic link, what it names
  };

  // What adding a watch came to.
  enum class Added { Yes, Refused, Passing, Limit };

  void watch_tree(const std::string& directory);
  Added add_watch(const std::string& directory);
  // A directory that could not be watched or listed for a passing reason: everything is verified now,
  // and it is watched afresh (with all below it) by a retry.
  void unwatched(const std::string& directory);
  void schedule_retry();
  void retry_now();
  // Memory ran out in one of the handlers: what it was taking in is lost, as in an overflow. The
  // handler is armed again, and the retry timer makes up for the loss once memory allows.
  void lost_in_handler();
  void make_up_for_loss();
  // After lost events: every directory watched afresh, every link looked at again, everything verified.
  void rewatch_all();
  void read_faults();
  void report(const std::string& path, Event event, bool directory);
  void update_link_targets();
  void watch_untold();
  void read_events();
  void handle_buffer(const char* data, std::size_t size);
  void fall_back();
  std::string polling_notice() const;
  void poll_now();
  void report_differences(const std::map<std::string, Seen>& before, const std::map<std::string, Seen>& now);
  // What the build reads outside that could not be watched is polled, alone, until it is dropped.
  void poll_outside_instead(const std::string& owner);
  void schedule_outside_poll();
  void poll_outside();
  void schedule_poll();
  std::map<std::string, Seen> snapshot();
  void snapshot_outside(const std::string& reported, std::map<std::string, Seen>& seen);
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
  // Of those, the ones that name something inside the project: link → what it names (a project path).
  std::map<std::string, std::string> link_targets_;
  std::set<std::string> retry_;    // directories to watch afresh
  // Directories the caller's walk told of, with how many folders in them it has not told of yet.
  std::map<std::string, long> untold_;
  std::unordered_set<std::string> outside_added_;  // the named or linked paths resolved and watched
  std::unordered_set<std::string> outside_missing_;  // of those, the ones not there, watched in their folder
  std::string real_root_;
  bool polling_ = false;
  std::string notice_;
  std::map<std::string, Seen> last_snapshot_;
  boost::asio::steady_timer poll_timer_;
  boost::asio::steady_timer retry_timer_;
  bool retry_pending_ = false;
  bool lost_ = false;  // a handler ran out of memory: what it took in is to be made up for
  std::set<std::string> outside_polled_;       // named or linked paths outside polled, not watched
  std::map<std::string, Seen> outside_seen_;   // their last snapshot
  boost::asio::steady_timer outside_timer_;
  bool outside_poll_pending_ = false;
  std::string faults_file_;  // TARNEL_SERVE_TEST_FAULTS
  long overflow_seen_ = 0;
  long emfile_seen_ = 0;
  bool emfile_armed_ = false;
  alignas(8) char buffer_[64 * 1024];
  ChangeCollector changes_;
};

}  // namespace tarnel::watch
