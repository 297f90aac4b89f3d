#pragma once
// A tarnel-serve process run in the background, the way a person leaves it running in a terminal.
//
//   ServeProcess server(scratch.path(), {"site", "--port", "0"});
//   ASSERT_TRUE(server.wait_until_listening()) << server.describe();
//   HttpClient client(server.port());
//   ...
//   EXPECT_EQ(server.stop(), 0);
//
// Its standard output and standard error go to files, so a server that prints a line per rebuild can
// never block on a full pipe; the test reads them whenever it likes.

#include <chrono>
#include <string>
#include <vector>

namespace tarnel::serve_test {

/// The tarnel-serve binary under test.
const char* serve_binary();

class ServeProcess {
 public:
  /// Starts tarnel-serve with `arguments` (program name excluded) in `directory`; through `launcher`
  /// when one is given (a command that ends by running the rest of its line, such as `env` or
  /// `setpriv`, looked up in PATH).
  ServeProcess(const std::string& directory, const std::vector<std::string>& arguments,
               const std::vector<std::string>& launcher = {});
  ~ServeProcess();  // kills a server that is still running
  ServeProcess(const ServeProcess&) = delete;
  ServeProcess& operator=(const ServeProcess&) = delete;

  /// Waits for the first line of standard output, `Serving "PROJECT" at http://ADDR:PORT/`, and takes
  /// the port from it. False when the process ends first, prints something else, or takes too long.
  bool wait_until_listening(std::chrono::seconds limit = std::chrono::seconds(60));
  /// Listening, and settled: /__tarnel/sync has answered, so the first build is done. Requests made
  /// before that may see a site that is still being built.
  bool wait_until_ready(std::chrono::seconds limit = std::chrono::seconds(60));
  int port() const { return port_; }
  int pid() const { return pid_; }
  const std::string& first_line() const { return first_line_; }

  /// Whether the process is still running (it has not exited or been killed).
  bool running();
  /// Sends `signal` and waits for the end: the exit status, or -1 when a signal ended it or it did not
  /// end within the limit (then it is killed).
  int stop(int signal = 15, std::chrono::seconds limit = std::chrono::seconds(30));
  /// Waits for the process to end by itself; the exit status as for stop().
  int wait(std::chrono::seconds limit = std::chrono::seconds(30));

  std::string out() const;
  std::string err() const;
  /// How it ended ("running", "exited with status 0", "killed by signal 11 (Segmentation fault)").
  std::string state();
  /// The command, its state and both streams, for failure messages.
  std::string describe();

 private:
  int reap(bool block, std::chrono::seconds limit);

  std::string command_;
  std::string out_path_;
  std::string err_path_;
  std::string first_line_;
  int pid_ = -1;
  int port_ = 0;
  bool ended_ = false;
  int status_ = -1;
  int signal_ = 0;  // the signal that ended it, 0 when it exited
};

}  // namespace tarnel::serve_test
