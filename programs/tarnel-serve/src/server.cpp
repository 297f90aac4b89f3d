#include "tarnel/serve/server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <deque>
#include <list>
#include <memory>
#include <new>

#include "reload_script.h"
#include "tarnel/serve/preview.h"
#include "tarnel/serve/watcher.h"

namespace tarnel::serve {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using SteadyClock = std::chrono::steady_clock;

constexpr std::size_t kMaxTarget = 8 * 1024;
constexpr std::size_t kHeaderLimit = 64 * 1024;
constexpr std::size_t kBodyLimit = 64 * 1024;
constexpr auto kRequestTimeout = std::chrono::seconds(10);
constexpr auto kHeartbeat = std::chrono::seconds(15);
// Events closer together than this are one change: an editor's save is a few events microseconds apart.
constexpr auto kSettle = std::chrono::milliseconds(1);
// How long the pages in view have the loop to themselves after a change, before the rest is rendered.
constexpr auto kViewedHead = std::chrono::milliseconds(3);
// A slice of a long refresh; requests and events are answered between slices.
constexpr auto kSlice = std::chrono::milliseconds(8);
constexpr auto kProgressEvery = std::chrono::seconds(1);

double milliseconds_since(SteadyClock::time_point start) {
  return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

// The value of `name` in a query string "a=1&b=2", percent-decoded; empty when absent or malformed.
std::string query_value(std::string_view target, std::string_view name) {
  const std::size_t question = target.find('?');
  if (question == std::string_view::npos) return {};
  std::string_view query = target.substr(question + 1);
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    if (pair.starts_with(name) && pair.size() > name.size() && pair[name.size()] == '=') {
      const std::string_view raw = pair.substr(name.size() + 1);
      std::string out;
      for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '%' && i + 2 < raw.size() && std::isxdigit(static_cast<unsigned char>(raw[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(raw[i + 2]))) {
          out += static_cast<char>(std::stoi(std::string(raw.substr(i + 1, 2)), nullptr, 16));
          i += 2;
        } else if (raw[i] == '+') {
          out += ' ';
        } else {
          out += raw[i];
        }
      }
      return out;
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return {};
}

class Server;

// One connection: reads a request, answers it, reads the next; or, once it asked for the event stream,
// holds it open and writes events.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, Server& server) : stream_(std::move(socket)), server_(server) {}
  void start() { read_request(); }
  /// Sends the reload event (event-stream sessions only).
  void send_event(std::string text);
  const Target& viewing() const { return viewing_; }
  std::uint64_t version = 0;

 private:
  void read_request();
  void on_read(beast::error_code error);
  void answer(http::request<http::string_body>& request);
  void write(http::response<http::string_body> response, bool keep_alive);
  void simple(unsigned status, std::string_view text, bool keep_alive, bool close_after = false);
  void open_event_stream(const http::request<http::string_body>& request);
  void write_next_event();
  void watch_for_close();

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  Server& server_;
  Target viewing_;
  std::deque<std::string> events_;
  bool writing_ = false;
  bool closed_ = false;
  char discard_[256];
};

class Server {
 public:
  Server(asio::io_context& io, const ServerOptions& options)
      : io_(io), options_(options), acceptor_(io), signals_(io, SIGINT, SIGTERM), preview_(options.project),
        watcher_(io, options.project, [this] { on_file_event(); }), settle_timer_(io), slice_timer_(io), heartbeat_(io) {}

  bool listen();
  void start();
  Preview& preview() { return preview_; }

  /// Brings the state up to date with every change made so far, at once.
  void settle();
  /// Memory ran out while the state was brought up to date: the state is dropped, the error shown, and
  /// the next change builds the project from scratch.
  void out_of_memory();
  void add_viewer(const std::shared_ptr<Session>& session, std::int64_t since);
  void drop_viewer(const Session* session);

 private:
  void accept();
  void on_file_event();
  void start_first_build();
  void read_slice();
  void start_refresh(bool first);
  void run_slice();
  void end_refresh();
  void notify_viewers();
  void heartbeat();
  void update_viewed();
  void make_indexes();

  asio::io_context& io_;
  ServerOptions options_;
  tcp::acceptor acceptor_;
  asio::signal_set signals_;
  Preview preview_;
  Watcher watcher_;
  asio::steady_timer settle_timer_;
  asio::steady_timer slice_timer_;
  asio::steady_timer heartbeat_;
  bool settle_pending_ = false;
  bool reading_ = false;  // the first build's reading ahead
  bool fresh_start_ = false;  // the state was dropped: the next change starts a first build
  bool refreshing_ = false;
  bool first_ = true;
  bool walk_watched_ = false;  // the first build's walk went through and told the watcher of the project
  std::size_t change_count_ = 0;
  SteadyClock::time_point refresh_start_;
  SteadyClock::time_point last_progress_;
  std::list<std::weak_ptr<Session>> viewers_;
};

// ---- Session -----------------------------------------------------------------------------------

void Session::read_request() {
  parser_.emplace();
  parser_->header_limit(kHeaderLimit);
  parser_->body_limit(kBodyLimit);
  stream_.expires_after(kRequestTimeout);
  http::async_read(stream_, buffer_, *parser_,
                   [self = shared_from_this()](beast::error_code error, std::size_t) { self->on_read(error); });
}

void Session::on_read(beast::error_code error) {
  if (error == http::error::end_of_stream || error == beast::error::timeout || error == asio::error::eof ||
      error == asio::error::connection_reset || error == asio::error::operation_aborted) {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    return;
  }
  if (error) {
    // Over the header limit before the request line was complete: a target too long. Anything else
    // (more header than the limit, bytes that are no HTTP) is a bad request.
    const bool long_target = error == http::error::header_limit && parser_->get().target().empty();
    simple(long_target ? 414 : 400, long_target ? "URI Too Long" : "Bad Request", false, true);
    return;
  }
  http::request<http::string_body> request = parser_->release();
  answer(request);
}

void Session::simple(unsigned status, std::string_view text, bool keep_alive, bool close_after) {
  http::response<http::string_body> response{static_cast<http::status>(status), 11};
  response.set(http::field::content_type, "text/plain; charset=utf-8");
  response.body() = std::string(text) + "\n";
  if (status == 405) response.set(http::field::allow, "GET, HEAD");
  write(std::move(response), keep_alive && !close_after);
}

void Session::answer(http::request<http::string_body>& request) {
  const bool keep_alive = request.keep_alive();
  const std::string_view raw_target(request.target().data(), request.target().size());
  if (raw_target.size() > kMaxTarget) return simple(414, "URI Too Long", false, true);
  if (request.method() != http::verb::get && request.method() != http::verb::head) {
    return simple(405, "Method Not Allowed", keep_alive);
  }
  auto target = decode_target(raw_target);
  if (!target) return simple(400, "Bad Request", keep_alive);
  const bool head = request.method() == http::verb::head;

  Response answer;
  const std::string_view path = raw_target.substr(0, raw_target.find('?'));
  if (path.starts_with(kReservedPrefix)) {
    const std::string_view name = path.substr(kReservedPrefix.size());
    if (name == "events" && !head) return open_event_stream(request);
    if (name == "reload.js") {
      answer = {200, "text/javascript; charset=utf-8", std::string(kReloadScript)};
    } else if (name == "sync") {
      try {
        server_.settle();
      } catch (const std::bad_alloc&) {
        server_.out_of_memory();
      }
      answer = {200, "application/json", server_.preview().sync_json()};
    } else {
      answer = {404, "text/plain; charset=utf-8", "Not found\n"};
    }
  } else {
    try {
      answer = server_.preview().respond(*target);
    } catch (const std::bad_alloc&) {
      server_.out_of_memory();  // it may have been bringing the page up to date
      answer = server_.preview().respond(*target);
    }
  }

  http::response<http::string_body> response{static_cast<http::status>(answer.status), request.version()};
  response.set(http::field::content_type, answer.content_type);
  const std::size_t length = answer.body.size();
  if (!head) response.body() = std::move(answer.body);
  response.content_length(length);
  write(std::move(response), keep_alive);
}

void Session::write(http::response<http::string_body> response, bool keep_alive) {
  response.set(http::field::cache_control, "no-store");
  response.set(http::field::server, "tarnel-serve");
  response.keep_alive(keep_alive);
  if (!response.has_content_length()) response.content_length(response.body().size());
  auto shared = std::make_shared<http::response<http::string_body>>(std::move(response));
  stream_.expires_after(kRequestTimeout);
  http::async_write(stream_, *shared,
                    [self = shared_from_this(), shared, keep_alive](beast::error_code error, std::size_t) {
                      if (error || !keep_alive) {
                        beast::error_code ignored;
                        self->stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
                        return;
                      }
                      self->read_request();
                    });
}

void Session::open_event_stream(const http::request<http::string_body>& request) {
  const std::string_view raw_target(request.target().data(), request.target().size());
  auto target = decode_target(query_value(raw_target, "path"));
  viewing_ = target ? *target : Target{};
  std::int64_t since = 0;
  try {
    since = std::stoll(query_value(raw_target, "since"));
  } catch (...) {
    since = 0;
  }
  stream_.expires_never();
  events_.push_back(
      "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\nConnection: keep-alive\r\n"
      "Server: tarnel-serve\r\n\r\nretry: 500\n\n");
  write_next_event();
  watch_for_close();
  server_.add_viewer(shared_from_this(), since);
}

void Session::send_event(std::string text) {
  if (closed_) return;
  events_.push_back(std::move(text));
  if (!writing_) write_next_event();
}

void Session::write_next_event() {
  if (closed_ || events_.empty()) {
    writing_ = false;
    return;
  }
  writing_ = true;
  auto text = std::make_shared<std::string>(std::move(events_.front()));
  events_.pop_front();
  asio::async_write(stream_.socket(), asio::buffer(*text),
                    [self = shared_from_this(), text](beast::error_code error, std::size_t) {
                      if (error) {
                        self->closed_ = true;
                        self->server_.drop_viewer(self.get());
                        return;
                      }
                      self->write_next_event();
                    });
}

// The client sends nothing more on an event stream; a read that ends means it went away.
void Session::watch_for_close() {
  stream_.socket().async_read_some(asio::buffer(discard_),
                                   [self = shared_from_this()](beast::error_code error, std::size_t) {
                                     if (error) {
                                       self->closed_ = true;
                                       beast::error_code ignored;
                                       self->stream_.socket().close(ignored);
                                       self->server_.drop_viewer(self.get());
                                       return;
                                     }
                                     self->watch_for_close();
                                   });
}

// ---- Server ------------------------------------------------------------------------------------

bool Server::listen() {
  beast::error_code error;
  const auto address = asio::ip::make_address(options_.bind, error);
  if (error) {
    std::fprintf(stderr, "tarnel-serve: \"%s\" is not an IP address.\n", options_.bind.c_str());
    return false;
  }
  const tcp::endpoint endpoint(address, options_.port);
  acceptor_.open(endpoint.protocol(), error);
  if (!error) acceptor_.set_option(asio::socket_base::reuse_address(true), error);
  if (!error) acceptor_.bind(endpoint, error);
  if (!error) acceptor_.listen(asio::socket_base::max_listen_connections, error);
  if (error) {
    std::fprintf(stderr, "tarnel-serve: cannot listen on %s port %u: %s\n", options_.bind.c_str(),
                 static_cast<unsigned>(options_.port), error.message().c_str());
    return false;
  }
  const auto bound = acceptor_.local_endpoint();
  const std::string host = bound.address().is_v6() ? "[" + bound.address().to_string() + "]" : bound.address().to_string();
  std::printf("Serving \"%s\" at http://%s:%u/\n", options_.project.c_str(), host.c_str(),
              static_cast<unsigned>(bound.port()));
  std::fflush(stdout);
  return true;
}

void Server::start() {
  signals_.async_wait([this](const beast::error_code& error, int) {
    if (error) return;
    io_.stop();
  });
  // The first build's walk adds the watches, each directory's before it is listed: listing the
  // project once more for them took about 50 ms at 100,000 pages.
  if (const std::string notice = watcher_.start(true); !notice.empty()) std::fprintf(stderr, "%s\n", notice.c_str());
  preview_.model().observe_walk([this](const std::string& path, bool is_link) { watcher_.walked(path, is_link); });
  accept();
  heartbeat();
  start_first_build();
}

void Server::start_first_build() {
  fresh_start_ = false;
  reading_ = true;
  refresh_start_ = SteadyClock::now();
  last_progress_ = refresh_start_;
  read_slice();
}

// The first build reads every content file ahead in slices, as it renders them, so that requests and
// the event stream are answered meanwhile.
void Server::read_slice() {
  if (!reading_) return;
  const auto start = SteadyClock::now();
  bool done = false;
  while (!done && SteadyClock::now() - start < kSlice) done = preview_.model().read_ahead(16);
  walk_watched_ = true;
  if (done) {
    reading_ = false;
    start_refresh(true);
    return;
  }
  if (SteadyClock::now() - last_progress_ >= kProgressEvery) {
    last_progress_ = SteadyClock::now();
    std::fprintf(stderr, "Building: %zu of %zu pages read\n", preview_.model().read_ahead_done(),
                 preview_.model().read_ahead_total());
  }
  asio::post(io_, [this] { read_slice(); });
}

void Server::accept() {
  acceptor_.async_accept([this](beast::error_code error, tcp::socket socket) {
    if (!error) {
      std::make_shared<Session>(std::move(socket), *this)->start();
      accept();
      return;
    }
    // Out of descriptors, say: try again in a moment rather than spin.
    auto timer = std::make_shared<asio::steady_timer>(io_, std::chrono::milliseconds(50));
    timer->async_wait([this, timer](const beast::error_code&) { accept(); });
  });
}

void Server::on_file_event() {
  if (reading_ || refreshing_ || settle_pending_) return;
  settle_pending_ = true;
  settle_timer_.expires_after(kSettle);
  settle_timer_.async_wait([this](const beast::error_code& error) {
    if (error) return;
    settle_pending_ = false;
    if (refreshing_ || watcher_.changes().empty()) return;
    if (fresh_start_) {
      start_first_build();
    } else {
      start_refresh(false);
    }
  });
}

void Server::start_refresh(bool first) {
  refreshing_ = true;
  first_ = first;
  if (!first) {
    refresh_start_ = SteadyClock::now();
    last_progress_ = refresh_start_;
  }
  change_count_ = watcher_.changes().count();
  // A first build walks and lists everything; what changed while it read ahead is read again.
  site::ChangeSet changes = watcher_.changes().take();
  if (first) changes.structure = true;
  update_viewed();
  preview_.begin(changes);
  // The pages in view come first, and are shown as soon as they are done.
  preview_.advance_viewed();
  notify_viewers();
  // The rest waits a moment, so that the requests for those pages (a reload, a poll) come first.
  slice_timer_.expires_after(kViewedHead);
  slice_timer_.async_wait([this](const beast::error_code& error) {
    if (!error) run_slice();
  });
}

void Server::run_slice() {
  if (!refreshing_) return;
  const auto start = SteadyClock::now();
  bool done = false;
  while (!done && SteadyClock::now() - start < kSlice) done = preview_.advance(4);
  if (done) {
    end_refresh();
    return;
  }
  if (first_ && SteadyClock::now() - last_progress_ >= kProgressEvery) {
    last_progress_ = SteadyClock::now();
    std::fprintf(stderr, "Building: %zu of %zu pages rendered\n", preview_.model().rendered_count(),
                 preview_.model().site().pages().size());
  }
  notify_viewers();  // the pages in view are done first; show them before the rest
  asio::post(io_, [this] { run_slice(); });
}

void Server::end_refresh() {
  preview_.finish();
  refreshing_ = false;
  watcher_.watch_outside(preview_.model().named_inputs());
  const double took = milliseconds_since(refresh_start_);
  const auto& model = preview_.model();
  if (const auto& failure = preview_.failure()) {
    std::printf("%s: %s: %s (%.1f ms)\n", first_ ? "Build failed" : "Rebuild failed", failure_place(*failure).c_str(),
                failure->display().c_str(), took);
  } else if (first_) {
    std::printf("Built %zu pages in %.1f ms\n", model.site().pages().size(), took);
  } else {
    std::printf("Rebuilt after %zu change%s: %zu pages, %zu rendered, %.1f ms\n", change_count_,
                change_count_ == 1 ? "" : "s", model.site().pages().size(), model.rendered_count(), took);
  }
  std::fflush(stdout);
  notify_viewers();
  // What only later refreshes need is made after the first answers have gone out, in slices.
  if (first_) asio::post(io_, [this] { make_indexes(); });
  if (!watcher_.changes().empty()) on_file_event();
}

void Server::make_indexes() {
  // 2-5 ms a slice (the indexes of 100,000 pages took 40-60 ms together); a refresh that needs them
  // first makes the rest itself.
  constexpr std::size_t kEntries = 10000;
  if (!preview_.model().make_indexes(kEntries)) asio::post(io_, [this] { make_indexes(); });
}

void Server::settle() {
  watcher_.drain();
  if (fresh_start_ && !watcher_.changes().empty()) start_first_build();
  if (reading_) {
    while (!preview_.model().read_ahead(static_cast<std::size_t>(-1))) {
    }
    walk_watched_ = true;
    reading_ = false;
    start_refresh(true);
  }
  if (refreshing_) {
    while (!preview_.advance(static_cast<std::size_t>(-1))) {
    }
    end_refresh();
  }
  if (!watcher_.changes().empty()) {
    settle_timer_.cancel();
    settle_pending_ = false;
    start_refresh(false);
    while (!preview_.advance(static_cast<std::size_t>(-1))) {
    }
    end_refresh();
  }
}

void Server::out_of_memory() {
  reading_ = false;
  refreshing_ = false;
  settle_pending_ = false;
  slice_timer_.cancel();
  settle_timer_.cancel();
  preview_.out_of_memory();
  // Memory ran out in the first build's walk: the watches it did not add yet are added now.
  if (!walk_watched_) {
    walk_watched_ = true;
    watcher_.watch_whole_tree();
  }
  fresh_start_ = true;
  std::printf("%s: Out of memory. (%.1f ms)\n", first_ ? "Build failed" : "Rebuild failed",
              milliseconds_since(refresh_start_));
  std::fflush(stdout);
  notify_viewers();
}

void Server::update_viewed() {
  std::vector<Target> viewed;
  for (auto it = viewers_.begin(); it != viewers_.end();) {
    if (auto session = it->lock()) {
      viewed.push_back(session->viewing());
      ++it;
    } else {
      it = viewers_.erase(it);
    }
  }
  preview_.set_viewed(std::move(viewed));
}

void Server::add_viewer(const std::shared_ptr<Session>& session, std::int64_t since) {
  session->version = preview_.version(session->viewing());
  if (!refreshing_ && preview_.changed_at(session->viewing()) >= since && since > 0) {
    session->send_event("event: reload\ndata: changed\n\n");
  }
  viewers_.push_back(session);
}

void Server::drop_viewer(const Session* session) {
  viewers_.remove_if([session](const std::weak_ptr<Session>& weak) {
    auto locked = weak.lock();
    return !locked || locked.get() == session;
  });
}

void Server::notify_viewers() {
  for (auto it = viewers_.begin(); it != viewers_.end();) {
    auto session = it->lock();
    if (!session) {
      it = viewers_.erase(it);
      continue;
    }
    const std::uint64_t version = preview_.version(session->viewing());
    if (version != session->version) {
      session->version = version;
      session->send_event("event: reload\ndata: changed\n\n");
    }
    ++it;
  }
}

void Server::heartbeat() {
  heartbeat_.expires_after(kHeartbeat);
  heartbeat_.async_wait([this](const beast::error_code& error) {
    if (error) return;
    for (const auto& weak : viewers_) {
      if (auto session = weak.lock()) session->send_event(": still here\n\n");
    }
    heartbeat();
  });
}

}  // namespace

int run_server(const ServerOptions& options) {
  asio::io_context io(1);
  Server server(io, options);
  if (!server.listen()) return 1;
  server.start();
  // Memory running out is the one failure that comes as an exception. While the project is being built
  // it is that build's failure, shown like any other, and the server goes on.
  for (;;) {
    try {
      io.run();
      return 0;
    } catch (const std::bad_alloc&) {
      server.out_of_memory();
    }
  }
}

}  // namespace tarnel::serve
