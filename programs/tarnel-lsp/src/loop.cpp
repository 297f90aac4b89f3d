#include "tarnel/lsp/loop.h"

#include <poll.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "tarnel/lsp/framing.h"
#include "tarnel/watch/watcher.h"

namespace tarnel::lsp {
namespace {

namespace asio = boost::asio;

// A burst of events (a save through a temporary file renamed over the old one, a checkout) is taken in
// once: the first event waits this long for the rest.
constexpr auto kSettle = std::chrono::milliseconds(5);
// The looks at the projects run in slices of about this long, the input read between them (as the
// preview's refreshes do): a request waits at most this for its turn.
constexpr auto kSlice = std::chrono::milliseconds(3);

class Loop {
 public:
  Loop(int input, const Server::Send& write, const Server::OpenProject& open)
      : input_fd_(input), server_(write, open), input_(io_), settle_timer_(io_), buffer_(1 << 16, '\0') {
    server_.on_project_opened([this](const std::string& directory, ProjectView& view) { watch(directory, view); });
    // A descriptor the system cannot wait on (a regular file, /dev/null) never blocks: it is read at once.
    boost::system::error_code error;
    input_.assign(input_fd_, error);
    waitable_ = !error;
  }
  ~Loop() {
    watchers_.clear();
    if (waitable_) input_.release();  // the descriptor stays open: it is the caller's
  }

  int run() {
    wait_for_input();
    io_.run();
    return server_.exit_code().value_or(1);
  }

 private:
  bool input_waiting() const {
    pollfd input{input_fd_, POLLIN, 0};
    return ::poll(&input, 1, 0) != 0;
  }

  void wait_for_input() {
    if (!waitable_) {
      asio::post(io_, [this] { read_input(); });
      return;
    }
    input_.async_wait(asio::posix::stream_descriptor::wait_read, [this](const boost::system::error_code& error) {
      if (error == asio::error::operation_aborted) return;
      // Any other failure to wait is found by the read itself.
      read_input();
    });
  }

  void read_input() {
    const ssize_t got = ::read(input_fd_, buffer_.data(), buffer_.size());
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
      wait_for_input();
      return;
    }
    if (got <= 0) {
      server_.input_closed();
      end();
      return;
    }
    reader_.feed(std::string_view(buffer_.data(), static_cast<std::size_t>(got)));
    for (;;) {
      auto next = reader_.next();
      if (next.status == FrameReader::Status::Incomplete) break;
      if (next.status == FrameReader::Status::Malformed) {
        server_.malformed_frame(next.problem);
      } else {
        server_.receive(next.body);
      }
    }
    server_.handle_pending();
    if (server_.exit_code()) {
      end();
      return;
    }
    if (!input_waiting()) publish();
    wait_for_input();
  }

  // The project's first reading walks it and tells the watcher of each directory before listing it, as
  // the preview's first build does: the project is listed once at start-up, not twice.
  void watch(const std::string& directory, ProjectView& view) {
    auto watcher = std::make_unique<watch::Watcher>(io_, directory, [this] { disk_event(); });
    watch::Watcher* told = watcher.get();
    const bool walked = view.observe_walk([told](const std::string& path, bool is_link) { told->walked(path, is_link); });
    if (const std::string notice = watcher->start(walked); !notice.empty()) std::fprintf(stderr, "%s\n", notice.c_str());
    watchers_[directory] = std::move(watcher);
  }

  void disk_event() {
    if (settling_) return;
    settling_ = true;
    settle_timer_.expires_after(kSettle);
    settle_timer_.async_wait([this](const boost::system::error_code& error) {
      settling_ = false;
      if (error || server_.exit_code()) return;
      // While input waits, its messages come first; their handler publishes.
      if (input_waiting()) {
        take_changes();
        return;
      }
      publish();
    });
  }

  // Every watcher's changes so far, the events already queued included, into its project's next look.
  void take_changes() {
    for (auto& [directory, watcher] : watchers_) {
      watcher->drain();
      if (!watcher->changes().empty()) server_.disk_changed(directory, watcher->changes().take());
    }
  }

  void publish() {
    take_changes();
    if (working_) return;
    working_ = true;
    asio::post(io_, [this] { work(); });
  }

  // A slice of the looks; the next is queued behind what the loop has ready (the input among it).
  void work() {
    working_ = false;
    if (server_.exit_code()) return;
    // The input first; its handler goes on with the looks when no more waits.
    if (input_waiting()) return;
    if (server_.work(kSlice)) {
      working_ = true;
      asio::post(io_, [this] { work(); });
      return;
    }
    // What the looks were pointed at outside the projects is watched from now on.
    for (auto& [directory, watcher] : watchers_) watcher->watch_outside(server_.named_inputs(directory));
  }

  void end() {
    settle_timer_.cancel();
    io_.stop();
  }

  int input_fd_;
  asio::io_context io_{1};
  Server server_;
  asio::posix::stream_descriptor input_;
  bool waitable_ = false;
  asio::steady_timer settle_timer_;
  bool settling_ = false;
  bool working_ = false;  // a slice of the looks is queued
  FrameReader reader_;
  std::string buffer_;
  std::map<std::string, std::unique_ptr<watch::Watcher>> watchers_;
};

}  // namespace

int serve(int input, const Server::Send& write, const Server::OpenProject& open) {
  Loop loop(input, write, open);
  return loop.run();
}

}  // namespace tarnel::lsp
