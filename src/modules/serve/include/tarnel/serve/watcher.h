#pragma once
// Watching a project directory: inotify with a watch on every directory below the project (added as
// directories appear), read on the server's event loop. When the system's watch limit is reached, it
// says so once and falls back to comparing the tree's status every so often.

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>

#include "tarnel/serve/changes.h"
#include "tarnel/site/file_stamp.h"

namespace tarnel::serve {

class Watcher {
 public:
  /// `on_event` runs on the loop after each batch of events that added something to the changes.
  Watcher(boost::asio::io_context& io, std::string root, std::function<void()> on_event);
  ~Watcher();

  /// Adds the watches and starts reading. Returns a notice for the user when it had to fall back to
  /// polling, or an empty text.
  std::string start();
  /// Takes in every event already queued (the events of completed writes are), without waiting.
  void drain();
  ChangeCollector& changes() { return changes_; }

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
  void poll_now();
  void schedule_poll();
  std::map<std::string, Seen> snapshot() const;

  boost::asio::io_context& io_;
  std::string root_;
  std::function<void()> on_event_;
  int fd_ = -1;
  std::unique_ptr<boost::asio::posix::stream_descriptor> stream_;
  std::unordered_map<int, std::string> directories_;  // watch descriptor → directory path
  bool polling_ = false;
  std::string notice_;
  std::map<std::string, Seen> last_snapshot_;
  boost::asio::steady_timer poll_timer_;
  alignas(8) char buffer_[64 * 1024];
  ChangeCollector changes_;
};

}  // namespace tarnel::serve
