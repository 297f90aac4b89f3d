#pragma once
// HTTP clients for the server tests: a well-behaved one (Boost.Beast over one kept-alive connection, as
// a browser talks) and a raw socket that sends whatever bytes a test wants, as a hostile client does.

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace tarnel::serve_test {

struct Response {
  int status = 0;                             // 0 when no answer came (the error says why)
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::string error;

  std::string header(const std::string& lower_case_name) const;
};

class HttpClient {
 public:
  explicit HttpClient(int port, std::string host = "127.0.0.1");
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  /// Sends one request (reconnecting first when the server closed the connection) and reads the answer.
  Response request(std::string_view method, std::string_view target);
  Response get(std::string_view target) { return request("GET", target); }

 private:
  struct Connection;
  Connection* connection_;
  int port_;
  std::string host_;
};

/// A plain TCP connection to 127.0.0.1:PORT.
class RawSocket {
 public:
  explicit RawSocket(int port);
  ~RawSocket();
  RawSocket(const RawSocket&) = delete;
  RawSocket& operator=(const RawSocket&) = delete;

  bool connected() const { return fd_ >= 0; }
  /// Writes all of `bytes`; false when the server closed the connection.
  bool send(std::string_view bytes);
  /// Reads until `marker` has arrived, the server closes the connection, or `limit` passes; what arrived.
  std::string read_until(std::string_view marker, std::chrono::milliseconds limit);
  /// Reads until the server closes the connection or `limit` passes.
  std::string read_all(std::chrono::milliseconds limit);
  /// Whether the server closed the connection (checked without waiting longer than `limit`).
  bool closed_by_server(std::chrono::milliseconds limit);
  /// Closes at once, with a reset instead of an orderly end (as a killed client does).
  void reset();
  void close();

 private:
  int fd_ = -1;
  bool server_closed_ = false;
};

/// The server's event stream for one page address, read one event at a time.
class EventStream {
 public:
  /// Asks for /__tarnel/events?path=PATH&since=SINCE (milliseconds since the epoch with their fraction,
  /// as the reload script sends the start of its document's navigation) and reads the answer's head.
  EventStream(int port, const std::string& path, double since);
  int status() const { return status_; }
  /// The next event, without its blank line ("event: reload\ndata: changed", ": still here"); the
  /// stream's "retry:" line is skipped. Empty when none came within `limit`.
  std::string next(std::chrono::milliseconds limit);

 private:
  RawSocket socket_;
  std::string pending_;
  int status_ = 0;
};

/// Now, in milliseconds since the epoch, to the microsecond.
double now_ms();

/// The status of the first line of a raw answer ("HTTP/1.1 404 Not Found" gives 404), 0 when none.
int raw_status(std::string_view answer);

}  // namespace tarnel::serve_test
