/*
 * Sends HTTP requests to a server under test and collects its answers, either parsed into a
 * Response or as raw bytes. The parsed path keeps one connection open between requests and reports
 * failures in the response's error text. The raw path works directly on a socket descriptor, where
 * -1 means closed, and bounds its reads with a deadline. The event stream is built on the raw
 * path: its constructor sends the request and strips the head, and bytes that arrive beyond one
 * event wait in a buffer for the next call.
 */
#include "serve/http_client.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <limits>

namespace tarnel::serve_test {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

std::string Response::header(const std::string& lower_case_name) const {
  const auto found = headers.find(lower_case_name);
  return found == headers.end() ? std::string() : found->second;
}

// The socket refers to the context, so the context must be declared first: it is then built before
// the socket and destroyed after it.
struct HttpClient::Connection {
  asio::io_context context;
  asio::ip::tcp::socket socket{context};
  beast::flat_buffer buffer;
  bool open = false;
};

HttpClient::HttpClient(int port, std::string host) : connection_(new Connection), port_(port), host_(std::move(host)) {}

HttpClient::~HttpClient() {
  beast::error_code ignored;
  connection_->socket.close(ignored);
  delete connection_;
}

Response HttpClient::request(std::string_view method, std::string_view target) {
  Response response;
  // One retry: a kept-alive connection the server has since closed fails on first use.
  for (int attempt = 0; attempt < 2; ++attempt) {
    beast::error_code error;
    Connection& c = *connection_;
    if (!c.open) {
      c.socket = asio::ip::tcp::socket(c.context);
      // Bytes left over from the old connection would otherwise be parsed as the start of the new
      // one's answer.
      c.buffer.clear();
      // The host must be a numeric address: make_address resolves no names and throws on text it
      // cannot parse.
      c.socket.connect({asio::ip::make_address(host_), static_cast<unsigned short>(port_)}, error);
      if (error) {
        response.error = "connect: " + error.message();
        return response;
      }
      c.open = true;
    }
    http::request<http::empty_body> request;
    request.method_string(beast::string_view(method.data(), method.size()));
    request.target(beast::string_view(target.data(), target.size()));
    request.version(11);
    request.set(http::field::host, host_ + ":" + std::to_string(port_));
    http::write(c.socket, request, error);
    http::response_parser<http::string_body> parser;
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    parser.header_limit(1024 * 1024);
    // An answer to HEAD may carry a Content-Length with no body behind it; without the skip the
    // read would wait for those bytes.
    if (method == "HEAD") parser.skip(true);
    if (!error) http::read(c.socket, c.buffer, parser, error);
    if (error) {
      response.error = "request " + std::string(target) + ": " + error.message();
      beast::error_code ignored;
      c.socket.close(ignored);
      // Marking the connection closed makes the second attempt connect afresh. If that fails too,
      // the error text stays in the response and the status stays 0.
      c.open = false;
      continue;
    }
    const auto& message = parser.get();
    response.status = static_cast<int>(message.result_int());
    for (const auto& field : message) {
      std::string name(field.name_string());
      for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      // When a field is repeated, its last value replaces the earlier ones.
      response.headers[name] = std::string(field.value());
    }
    response.body = message.body();
    response.error.clear();
    if (!message.keep_alive()) {
      c.socket.close(error);
      c.open = false;
    }
    return response;
  }
  return response;
}

RawSocket::RawSocket(int port) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) close();
}

RawSocket::~RawSocket() { close(); }

bool RawSocket::send(std::string_view bytes) {
  while (!bytes.empty() && fd_ >= 0) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
    // could end the test process. A short write only trims the front of the bytes, and the loop
    // sends the rest.
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return fd_ >= 0;
}

std::string RawSocket::read_until(std::string_view marker, std::chrono::milliseconds limit) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  char buffer[65536];
  // An empty marker matches nothing here, so reading goes on until close or deadline. Bytes that
  // arrive after a marker in the same read are returned too, not kept for the next call.
  while (fd_ >= 0 && !server_closed_ && (marker.empty() || got.find(marker) == std::string::npos)) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    pollfd ready{fd_, POLLIN, 0};
    const int n = poll(&ready, 1, static_cast<int>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    const ssize_t count = recv(fd_, buffer, sizeof buffer, 0);
    if (count < 0 && errno == EINTR) continue;
    // An orderly end and a receive error such as a reset both count as closed. The flag stays set,
    // so later reads return empty at once.
    if (count <= 0) {
      server_closed_ = true;
      break;
    }
    got.append(buffer, static_cast<std::size_t>(count));
  }
  return got;
}

std::string RawSocket::read_all(std::chrono::milliseconds limit) { return read_until("", limit); }

bool RawSocket::closed_by_server(std::chrono::milliseconds limit) {
  read_all(limit);
  return server_closed_;
}

void RawSocket::reset() {
  if (fd_ < 0) return;
  // Lingering switched on with a zero timeout makes close drop unsent data and send a reset.
  linger hard{1, 0};
  setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  close();
}

void RawSocket::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

EventStream::EventStream(int port, const std::string& path, double since) : socket_(port) {
  socket_.send("GET /__tarnel/events?path=" + path + "&since=" + std::to_string(since) +
               " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n\r\n");
  pending_ = socket_.read_until("\r\n\r\n", std::chrono::seconds(10));
  status_ = raw_status(pending_);
  const std::size_t body = pending_.find("\r\n\r\n");
  // Events can arrive in the same read as the head, so what follows the blank line is kept for
  // next().
  pending_ = body == std::string::npos ? std::string() : pending_.substr(body + 4);
}

std::string EventStream::next(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (const std::size_t end = pending_.find("\n\n"); end != std::string::npos) {
      std::string event = pending_.substr(0, end);
      pending_.erase(0, end + 2);
      if (event.starts_with("retry:")) continue;
      return event;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return {};
    // One newline may be only part of an event, so the loop appends and looks again for the blank
    // line. A partial event stays pending if the limit passes.
    const std::string got = socket_.read_until("\n", left);
    if (got.empty()) return {};
    pending_ += got;
  }
}

double now_ms() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  // Dividing as a double keeps the fraction: 1500 microseconds give 1.5.
  return static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(since_epoch).count()) / 1000;
}

int raw_status(std::string_view answer) {
  // In "HTTP/1.1 404" the space is at index 8 and the digits at 9 to 11, so 12 characters are the
  // least that can hold a status. The size is tested before index 8 is read.
  if (answer.substr(0, 7) != "HTTP/1." || answer.size() < 12 || answer[8] != ' ') return 0;
  int status = 0;
  for (std::size_t i = 9; i < 12; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(answer[i]))) return 0;
    status = status * 10 + (answer[i] - '0');
  }
  return status;
}

}  // namespace tarnel::serve_test
