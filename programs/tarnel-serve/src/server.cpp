#include "tarnel/serve/server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <list>
#include <memory>
#include <new>
#include <optional>

#include "reload_script.h"
#include "tarnel/serve/preview.h"
#include "tarnel/serve/target.h"
#include "tarnel/watch/watcher.h"
#include "tarnel/text.h"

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
// How long after a verdict that rests on a passing failure it is tried again by itself.
constexpr auto kRetry = std::chrono::seconds(1);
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

// ---- The test hook ---------------------------------------------------------------------------

Handler handler_named(std::string_view name) {
  constexpr std::pair<std::string_view, Handler> kNames[] = {
      {"accept", Handler::Accept}, {"heartbeat", Handler::Heartbeat}, {"request", Handler::Request},
      {"settle", Handler::Settle}, {"slice", Handler::Slice},         {"read", Handler::Read},
      {"watch", Handler::Watch},   {"poll", Handler::Poll},
  };
  for (const auto& [known, handler] : kNames) {
    if (known == name) return handler;
  }
  return Handler::None;
}


// ---- The server's life ------------------------------------------------------------------------

enum class State : std::uint8_t {
  Walking,     // the first build walks the project, telling the watcher of each folder before listing it
  Reading,     // a first build reads every page ahead, a slice at a time
  Building,    // a first build renders, a slice at a time
  Idle,        // up to date with every change taken in
  Settling,    // a change came: the settle timer runs, then a refresh
  Refreshing,  // a refresh renders, a slice at a time
  Dropped,     // memory ran out: nothing is held and that is the error shown
  Restarting,  // a change came while dropped: the settle timer runs, then a first build
};

enum class Happening : std::uint8_t {
  Walked,       // the first slice of a first build's reading returned: its walk is done
  ReadDone,     // the first build read every page
  Changed,      // the watcher took in a change
  TimerFired,   // the settle timer ran out
  RefreshDone,  // the last slice of a refresh or a first build is done
  OutOfMemory,  // memory ran out while the state was brought up to date
};

// Every transition of the server's life. Changes that come while a build runs wait in the watcher
// (`waiting`) until it ends.
State next_state(State state, Happening happening, bool waiting) {
  switch (happening) {
    case Happening::OutOfMemory:
      return State::Dropped;
    case Happening::Walked:
      return state == State::Walking ? State::Reading : state;
    case Happening::ReadDone:
      return state == State::Walking || state == State::Reading ? State::Building : state;
    case Happening::Changed:
      if (state == State::Idle) return State::Settling;
      if (state == State::Dropped) return State::Restarting;
      return state;
    case Happening::TimerFired:
      if (state == State::Settling) return waiting ? State::Refreshing : State::Idle;
      if (state == State::Restarting) return waiting ? State::Reading : State::Dropped;
      return state;
    case Happening::RefreshDone:
      if (state == State::Building || state == State::Refreshing) return waiting ? State::Settling : State::Idle;
      return state;
  }
  return state;
}

bool is_first_build(State state) {
  return state == State::Walking || state == State::Reading || state == State::Building;
}

// ---- Requests ------------------------------------------------------------------------------------

constexpr const char* kPlain = "text/plain; charset=utf-8";

// Why a request is not answered for the host it names (in its Host header and an absolute-form target),
// as a status and a line; nothing when it is answered.
std::optional<Response> host_refusal(const http::request<http::string_body>& request, const RequestTarget& parts,
                                     const std::vector<std::string>& allowed) {
  const Response bad{400, std::string(kPlain), "Bad Request\n"};
  const auto refused = [](std::string_view named, std::string_view host) {
    return Response{403, std::string(kPlain),
                    fill("Refused: the Host \"{}\" is not this preview's (a guard against DNS rebinding); "
                         "run tarnel-serve with --allowed-host {} to answer it.\n",
                         {named, host})};
  };
  const std::size_t hosts = request.count(http::field::host);
  // HTTP/1.1 requires exactly one Host; HTTP/1.0 may leave it out.
  if (hosts > 1 || (hosts == 0 && request.version() >= 11)) return bad;
  if (hosts == 1) {
    const std::string_view named(request[http::field::host].data(), request[http::field::host].size());
    const auto host = host_of(named);
    if (!host) return bad;
    if (!host_allowed(*host, allowed)) return refused(named, *host);
  }
  if (parts.authority) {
    const auto host = host_of(*parts.authority);
    if (!host) return bad;
    if (!host_allowed(*host, allowed)) return refused(*parts.authority, *host);
  }
  return std::nullopt;
}

// Why the event stream or /__tarnel/sync is not answered to a page of another site; nothing when it is.
std::optional<Response> origin_refusal(const http::request<http::string_body>& request, std::string_view name,
                                       const std::vector<std::string>& allowed) {
  if (const auto site = request.find("Sec-Fetch-Site"); site != request.end() && beast::iequals(site->value(), "cross-site")) {
    return Response{403, std::string(kPlain),
                    fill("Refused: /__tarnel/{} answers the pages of this preview only, not a cross-site request.\n", {name})};
  }
  if (const auto origin = request.find(http::field::origin); origin != request.end()) {
    const std::string_view value(origin->value().data(), origin->value().size());
    if (!origin_allowed(value, allowed)) {
      return Response{403, std::string(kPlain),
                      fill("Refused: /__tarnel/{} answers the pages of this preview only, not those of the Origin "
                           "\"{}\" (--allowed-host NAME adds a name).\n",
                           {name, value})};
    }
  }
  return std::nullopt;
}

class Server;

// One connection: reads a request, answers it, reads the next; or, once it asked for the event stream,
// holds it open and writes events.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, Server& server) : stream_(std::move(socket)), server_(server) {}
  void start() { read_request(); }
  /// Sends an event (event-stream sessions only).
  void send_event(std::string text);
  const Target& viewing() const { return viewing_; }
  std::uint64_t version = 0;

 private:
  void read_request();
  void on_read(beast::error_code error);
  void answer(http::request<http::string_body>& request);
  void write(http::response<http::string_body> response, bool keep_alive);
  void simple(unsigned status, std::string_view text, bool keep_alive, bool close_after = false);
  void open_event_stream(std::string_view query);
  void write_next_event();
  void watch_for_close();
  void close();
  // Memory ran out in one of this connection's handlers: it ends, alone.
  void out_of_memory();

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  Server& server_;
  Target viewing_;
  std::deque<std::string> events_;
  bool head_ = false;       // the request being answered is a HEAD
  bool streaming_ = false;  // the connection carries the event stream
  bool writing_ = false;
  bool closed_ = false;
  char discard_[256];
};

class Server {
 public:
  Server(asio::io_context& io, const ServerOptions& options)
      : io_(io), options_(options), acceptor_(io), signals_(io, SIGINT, SIGTERM), preview_(options.project),
        watcher_(io, options.project, [this] { on_file_event(); }), settle_timer_(io), slice_timer_(io),
        heartbeat_(io), accept_timer_(io), retry_timer_(io) {}

  bool listen();
  void start();
  Preview& preview() { return preview_; }
  const std::vector<std::string>& allowed_hosts() const { return options_.allowed_hosts; }

  /// Brings the state up to date with every change made so far, at once.
  void settle();
  /// Memory ran out while the state was brought up to date: the state is dropped, the error shown, and
  /// the next change builds the project from scratch.
  void out_of_memory() { happen(Happening::OutOfMemory); }
  /// A document's event stream opened; `since` is when its navigation started, in microseconds.
  void add_viewer(const std::shared_ptr<Session>& session, std::int64_t since);
  void drop_viewer(const Session* session);

 private:
  // The transition `happening` makes, with what entering the new state does.
  void happen(Happening happening);
  // Runs one step of the state's work; memory running out in it drops the state.
  template <typename Work>
  void guarded(Handler handler, Work work);
  void accept();
  void on_file_event();
  void start_first_build();
  void read_slice();
  void start_refresh();
  void run_slice();
  void end_refresh();
  void schedule_retry();
  void drop(State before);
  void notify_viewers(bool refreshed);
  std::string refreshed_event(bool with_files) const;
  void heartbeat();
  void update_viewed();
  void make_indexes();

  asio::io_context& io_;
  ServerOptions options_;
  tcp::acceptor acceptor_;
  asio::signal_set signals_;
  Preview preview_;
  watch::Watcher watcher_;
  asio::steady_timer settle_timer_;
  asio::steady_timer slice_timer_;
  asio::steady_timer heartbeat_;
  asio::steady_timer accept_timer_;
  asio::steady_timer retry_timer_;
  State state_ = State::Walking;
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
  try {
    allocation_point(Handler::Request);
    head_ = false;
    if (error) {
      // Over the header limit before the request line was complete: a target too long. Anything else
      // (more header than the limit, bytes that are no HTTP) is a bad request.
      const bool long_target = error == http::error::header_limit && parser_->get().target().empty();
      simple(long_target ? 414 : 400, long_target ? "URI Too Long" : "Bad Request", false, true);
      return;
    }
    http::request<http::string_body> request = parser_->release();
    answer(request);
  } catch (const std::bad_alloc&) {
    out_of_memory();
  }
}

void Session::out_of_memory() {
  if (streaming_ || writing_) return close();
  // This answer fails; the state stays as it is.
  try {
    simple(503, "Out of memory.", false, true);
  } catch (const std::bad_alloc&) {
    close();
  }
}

void Session::close() {
  closed_ = true;
  beast::error_code ignored;
  stream_.socket().close(ignored);
  server_.drop_viewer(this);
}

void Session::simple(unsigned status, std::string_view text, bool keep_alive, bool close_after) {
  http::response<http::string_body> response{static_cast<http::status>(status), 11};
  response.set(http::field::content_type, kPlain);
  std::string body(text);
  if (!body.ends_with('\n')) body += '\n';
  response.content_length(body.size());
  if (!head_) response.body() = std::move(body);
  if (status == 405) response.set(http::field::allow, "GET, HEAD");
  write(std::move(response), keep_alive && !close_after);
}

void Session::answer(http::request<http::string_body>& request) {
  const bool keep_alive = request.keep_alive();
  head_ = request.method() == http::verb::head;
  const std::string_view raw_target(request.target().data(), request.target().size());
  if (raw_target.size() > kMaxTarget) return simple(414, "URI Too Long", false, true);
  auto parts = split_target(raw_target);
  if (!parts) return simple(400, "Bad Request", keep_alive);
  if (const auto refusal = host_refusal(request, *parts, server_.allowed_hosts())) {
    return simple(refusal->status, refusal->body, keep_alive);
  }
  if (request.method() != http::verb::get && !head_) return simple(405, "Method Not Allowed", keep_alive);
  auto target = decode_target(parts->path);
  if (!target) return simple(400, "Bad Request", keep_alive);

  Response answer;
  const std::string_view path = std::string_view(parts->path).substr(0, parts->path.find('?'));
  if (path.starts_with(kReservedPrefix)) {
    const std::string_view name = path.substr(kReservedPrefix.size());
    if (name == "events" || name == "sync") {
      if (const auto refusal = origin_refusal(request, name, server_.allowed_hosts())) {
        return simple(refusal->status, refusal->body, keep_alive);
      }
    }
    if (name == "events" && !head_) return open_event_stream(parts->path);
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
      answer = {404, std::string(kPlain), "Not found\n"};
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
  if (!head_) response.body() = std::move(answer.body);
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
  writing_ = true;
  http::async_write(stream_, *shared,
                    [self = shared_from_this(), shared, keep_alive](beast::error_code error, std::size_t) {
                      self->writing_ = false;
                      if (error || !keep_alive) {
                        beast::error_code ignored;
                        self->stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
                        return;
                      }
                      try {
                        self->read_request();
                      } catch (const std::bad_alloc&) {
                        self->close();
                      }
                    });
}

void Session::open_event_stream(std::string_view query) {
  auto target = decode_target(query_value(query, "path"));
  viewing_ = target ? *target : Target{};
  // The start of the document's navigation, in milliseconds since the epoch with their fraction.
  std::int64_t since = 0;
  try {
    since = std::llround(std::stod(query_value(query, "since")) * 1000);
  } catch (const std::logic_error&) {
    since = 0;
  }
  stream_.expires_never();
  streaming_ = true;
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
                      try {
                        self->write_next_event();
                      } catch (const std::bad_alloc&) {
                        self->close();
                      }
                    });
}

// The client sends nothing more on an event stream; a read that ends means it went away.
void Session::watch_for_close() {
  stream_.socket().async_read_some(asio::buffer(discard_),
                                   [self = shared_from_this()](beast::error_code error, std::size_t) {
                                     if (error) return self->close();
                                     try {
                                       self->watch_for_close();
                                     } catch (const std::bad_alloc&) {
                                       self->close();
                                     }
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
  if (!bound.address().is_loopback()) {
    std::fprintf(stderr, "tarnel-serve: warning: %s is reachable from other machines: anyone there can read the project, drafts and all.\n",
                 options_.bind.c_str());
  }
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
  state_ = State::Walking;
  start_first_build();
}

void Server::happen(Happening happening) {
  const State before = state_;
  state_ = next_state(before, happening, !watcher_.changes().empty());
  if (happening == Happening::OutOfMemory) return drop(before);
  if (state_ == before) return;
  switch (state_) {
    case State::Reading:
      if (before == State::Restarting) start_first_build();
      return;
    case State::Building:
    case State::Refreshing:
      return start_refresh();
    case State::Settling:
    case State::Restarting:
      settle_timer_.expires_after(kSettle);
      settle_timer_.async_wait([this](const beast::error_code& error) {
        if (!error) guarded(Handler::Settle, [this] { happen(Happening::TimerFired); });
      });
      return;
    case State::Walking:  // only at the start
    case State::Idle:
    case State::Dropped:
      return;
  }
}

template <typename Work>
void Server::guarded(Handler handler, Work work) {
  try {
    allocation_point(handler);
    work();
  } catch (const std::bad_alloc&) {
    happen(Happening::OutOfMemory);
  }
}

void Server::start_first_build() {
  refresh_start_ = SteadyClock::now();
  last_progress_ = refresh_start_;
  read_slice();
}

// A first build reads every content file ahead in slices, as it renders them, so that requests and
// the event stream are answered meanwhile.
void Server::read_slice() {
  if (state_ != State::Walking && state_ != State::Reading) return;
  guarded(Handler::Read, [this] {
    const auto start = SteadyClock::now();
    bool done = false;
    while (!done && SteadyClock::now() - start < kSlice) done = preview_.model().read_ahead(16);
    happen(Happening::Walked);
    if (done) return happen(Happening::ReadDone);
    if (SteadyClock::now() - last_progress_ >= kProgressEvery) {
      last_progress_ = SteadyClock::now();
      std::fprintf(stderr, "Building: %zu of %zu pages read\n", preview_.model().read_ahead_done(),
                   preview_.model().read_ahead_total());
    }
    asio::post(io_, [this] { read_slice(); });
  });
}

void Server::accept() {
  acceptor_.async_accept([this](beast::error_code error, tcp::socket socket) {
    try {
      allocation_point(Handler::Accept);
      if (!error) {
        std::make_shared<Session>(std::move(socket), *this)->start();
        accept();
        return;
      }
    } catch (const std::bad_alloc&) {
      // The connection goes, closed with its socket; accepting goes on.
    }
    // Out of descriptors or memory, say: try again in a moment rather than spin.
    accept_timer_.expires_after(std::chrono::milliseconds(50));
    accept_timer_.async_wait([this](const beast::error_code&) { accept(); });
  });
}

void Server::on_file_event() {
  try {
    happen(Happening::Changed);
  } catch (const std::bad_alloc&) {
    happen(Happening::OutOfMemory);
  }
}

void Server::start_refresh() {
  const bool first = state_ == State::Building;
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
  notify_viewers(false);
  // The rest waits a moment, so that the requests for those pages (a reload, a poll) come first.
  slice_timer_.expires_after(kViewedHead);
  slice_timer_.async_wait([this](const beast::error_code& error) {
    if (!error) run_slice();
  });
}

void Server::run_slice() {
  if (state_ != State::Building && state_ != State::Refreshing) return;
  guarded(Handler::Slice, [this] {
    const auto start = SteadyClock::now();
    bool done = false;
    while (!done && SteadyClock::now() - start < kSlice) done = preview_.advance(4);
    if (done) {
      end_refresh();
      return happen(Happening::RefreshDone);
    }
    if (state_ == State::Building && SteadyClock::now() - last_progress_ >= kProgressEvery) {
      last_progress_ = SteadyClock::now();
      std::fprintf(stderr, "Building: %zu of %zu pages rendered\n", preview_.model().rendered_count(),
                   preview_.model().site().pages().size());
    }
    notify_viewers(false);  // the pages in view are done first; show them before the rest
    asio::post(io_, [this] { run_slice(); });
  });
}

void Server::end_refresh() {
  const bool first = state_ == State::Building;
  preview_.finish();
  watcher_.watch_outside(preview_.model().named_inputs());
  const double took = milliseconds_since(refresh_start_);
  const auto& model = preview_.model();
  if (const auto& failure = preview_.failure()) {
    std::printf("%s: %s: %s (%.1f ms)\n", first ? "Build failed" : "Rebuild failed", failure_place(*failure).c_str(),
                failure->display().c_str(), took);
  } else if (first) {
    std::printf("Built %zu pages in %.1f ms\n", model.site().pages().size(), took);
  } else {
    std::printf("Rebuilt after %zu change%s: %zu pages, %zu rendered, %.1f ms\n", change_count_,
                change_count_ == 1 ? "" : "s", model.site().pages().size(), model.rendered_count(), took);
  }
  std::fflush(stdout);
  notify_viewers(true);
  // What only later refreshes need is made after the first answers have gone out, in slices.
  if (first) asio::post(io_, [this] { make_indexes(); });
  if (model.needs_retry()) schedule_retry();
}

// A verdict that rests on a passing failure ("Too many open files") is tried again by itself, every
// stamp checked, so that the pages open in a browser come back without a request; again while it lasts.
void Server::schedule_retry() {
  retry_timer_.expires_after(kRetry);
  retry_timer_.async_wait([this](const beast::error_code& error) {
    if (error) return;
    guarded(Handler::Settle, [this] {
      if (!preview_.model().needs_retry()) return;
      watcher_.changes().add(options_.project, watch::Event::Overflowed);
      happen(Happening::Changed);
    });
  });
}

void Server::make_indexes() {
  // 2-5 ms a slice (the indexes of 100,000 pages took 40-60 ms together); a refresh that needs them
  // first makes the rest itself.
  constexpr std::size_t kEntries = 10000;
  try {
    if (!preview_.model().make_indexes(kEntries)) asio::post(io_, [this] { make_indexes(); });
  } catch (const std::bad_alloc&) {
    happen(Happening::OutOfMemory);
  }
}

void Server::settle() {
  watcher_.drain();
  if (!watcher_.changes().empty()) happen(Happening::Changed);
  for (;;) {
    switch (state_) {
      case State::Walking:
      case State::Reading:
        while (!preview_.model().read_ahead(static_cast<std::size_t>(-1))) {
        }
        happen(Happening::Walked);
        happen(Happening::ReadDone);
        break;
      case State::Building:
      case State::Refreshing:
        while (!preview_.advance(static_cast<std::size_t>(-1))) {
        }
        end_refresh();
        happen(Happening::RefreshDone);
        break;
      case State::Settling:
      case State::Restarting:
        settle_timer_.cancel();
        happen(Happening::TimerFired);
        break;
      case State::Idle:
      case State::Dropped:
        return;
    }
  }
}

void Server::drop(State before) {
  slice_timer_.cancel();
  settle_timer_.cancel();
  preview_.out_of_memory();
  // Memory ran out in the first build's walk: the watches it did not add yet are added now.
  if (before == State::Walking) watcher_.watch_whole_tree();
  std::printf("%s: Out of memory. (%.1f ms)\n", is_first_build(before) ? "Build failed" : "Rebuild failed",
              milliseconds_since(refresh_start_));
  std::fflush(stdout);
  notify_viewers(true);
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
  const bool building = state_ == State::Walking || state_ == State::Reading || state_ == State::Building ||
                        state_ == State::Refreshing;
  if (!building && preview_.changed_at(session->viewing()) >= since && since > 0) {
    session->send_event("event: reload\ndata: changed\n\n");
  } else {
    session->send_event(refreshed_event(false));
  }
  viewers_.push_back(session);
}

void Server::drop_viewer(const Session* session) {
  viewers_.remove_if([session](const std::weak_ptr<Session>& weak) {
    auto locked = weak.lock();
    return !locked || locked.get() == session;
  });
}

// {"generation":N,"files":["/static/site.css",...]}: the state a page is in step with, and the copied
// files that changed on the way there, which the page's script swaps in place or reloads for.
std::string Server::refreshed_event(bool with_files) const {
  std::string event = "event: refreshed\ndata: {\"generation\":" + std::to_string(preview_.generation()) + ",\"files\":[";
  if (with_files) {
    for (const std::string& file : preview_.changed_files()) {
      if (!event.ends_with('[')) event += ',';
      event += json_string(file);
    }
  }
  event += "]}\n\n";
  return event;
}

// Each page whose bytes changed is reloaded; with `refreshed` (a refresh ended), every other one is told
// which copied files changed.
void Server::notify_viewers(bool refreshed) {
  std::string event;
  if (refreshed) event = refreshed_event(true);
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
    } else if (refreshed) {
      session->send_event(event);
    }
    ++it;
  }
}

void Server::heartbeat() {
  heartbeat_.expires_after(kHeartbeat);
  heartbeat_.async_wait([this](const beast::error_code& error) {
    if (error) return;
    try {
      allocation_point(Handler::Heartbeat);
      for (const auto& weak : viewers_) {
        if (auto session = weak.lock()) session->send_event(": still here\n\n");
      }
    } catch (const std::bad_alloc&) {
      // This beat is missed; the next one comes.
    }
    heartbeat();
  });
}

}  // namespace

int run_server(const ServerOptions& options) {
  if (const char* failing = std::getenv("TARNEL_SERVE_TEST_OUT_OF_MEMORY")) watch::fail_first_run(handler_named(failing));
  asio::io_context io(1);
  Server server(io, options);
  if (!server.listen()) return 1;
  server.start();
  // Memory running out is the one failure that comes as an exception. Each handler catches it at its
  // boundary and arms itself again; while the project is being built it is that build's failure, shown
  // like any other, and the server goes on. What escapes a handler all the same drops the state.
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
