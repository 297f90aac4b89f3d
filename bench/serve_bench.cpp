// Measures tarnel-serve the way a writer feels it: how long from the moment an edited file is closed until
// the page in view serves the new bytes, over many edits (also saved through a temporary file renamed
// over the page), and how long until the whole site's verdict
// (/__tarnel/sync) is in. Also start-up (until the first sync answers) and the server's peak memory.
//
//   serve_bench serve SERVE_BINARY PROJECT POST_FILE POST_ADDRESS LAYOUT_FILE EDITS
//   serve_bench poll PORT FILE ADDRESS EDITS       (any server: body edits of FILE, polled at ADDRESS)
//   serve_bench churn SERVE_BINARY PROJECT CYCLES
//       memory over many distinct page addresses: CYCLES times a page of a new name is created in
//       PROJECT/churn and removed again, each settled through /__tarnel/sync; prints the server's resident
//       memory before and after (and at each tenth), and the growth per cycle. PROJECT needs a layout
//       named "page".
//   serve_bench startup RUNS TARNEL PROJECT SERVE_BINARY...
//       in turn, RUNS times: one start of each server until its first /__tarnel/sync answers, and one
//       `TARNEL test PROJECT`; prints each start's and each test's seconds and the medians. Both are
//       timed from the fork to the answer (to the test's exit), with blocking reads and no tools between.
//
// Prints one "name value" line per figure: seconds for start-up, milliseconds (median and 90th
// percentile) for edits, MiB for memory.

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string& message) {
  std::cerr << "serve_bench: " << message << "\n";
  std::exit(1);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const std::string& path, const std::string& text) {
  const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CREAT, 0666);
  if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) fail("cannot write " + path);
  close(fd);
}

/// One kept-alive HTTP/1.1 connection; enough of the protocol for answers with a Content-Length.
class Connection {
 public:
  explicit Connection(int port) : port_(port) {}
  ~Connection() {
    if (fd_ >= 0) close(fd_);
  }

  std::string get(const std::string& target) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (fd_ < 0) open_connection();
      const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
      std::string body;
      if (send(fd_, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size()) &&
          read_answer(body)) {
        return body;
      }
      close(fd_);
      fd_ = -1;
      buffer_.clear();
    }
    fail("no answer for " + target);
  }

 private:
  void open_connection() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      fail("cannot connect to port " + std::to_string(port_));
    }
  }
  bool fill() {
    char chunk[65536];
    const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }
  bool read_answer(std::string& body) {
    std::size_t end;
    while ((end = buffer_.find("\r\n\r\n")) == std::string::npos) {
      if (!fill()) return false;
    }
    std::string head = buffer_.substr(0, end);
    for (char& ch : head) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const std::size_t length_at = head.find("content-length:");
    if (length_at == std::string::npos) return false;
    const std::size_t length = std::strtoull(head.c_str() + length_at + 15, nullptr, 10);
    while (buffer_.size() < end + 4 + length) {
      if (!fill()) return false;
    }
    body = buffer_.substr(end + 4, length);
    buffer_.erase(0, end + 4 + length);
    return true;
  }

  int port_;
  int fd_ = -1;
  std::string buffer_;
};

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Figures {
  std::vector<double> samples;
  void print(const std::string& name) {
    std::sort(samples.begin(), samples.end());
    if (samples.empty()) return;
    const double median = samples.size() % 2 ? samples[samples.size() / 2]
                                             : (samples[samples.size() / 2 - 1] + samples[samples.size() / 2]) / 2;
    std::printf("%s_median_ms %.2f\n%s_p90_ms %.2f\n", name.c_str(), median, name.c_str(),
                samples[std::min(samples.size() - 1, samples.size() * 9 / 10)]);
  }
};

/// Writes `text` to `file` (or, `renamed`, to a temporary file beside it renamed over it, as most editors
/// save) and waits until `address` serves a body holding `marker`: the time from the file's close (the
/// rename) to that answer.
double edit_and_poll(Connection& connection, const std::string& file, const std::string& text,
                     const std::string& address, const std::string& marker, Clock::time_point& closed,
                     bool renamed) {
  if (renamed) {
    const std::size_t slash = file.rfind('/');
    const std::string temporary = file.substr(0, slash + 1) + "." + file.substr(slash + 1) + ".swp";
    write_file(temporary, text);
    if (rename(temporary.c_str(), file.c_str()) != 0) fail("cannot rename " + temporary);
  } else {
    write_file(file, text);
  }
  closed = Clock::now();
  const auto deadline = closed + std::chrono::seconds(120);
  while (connection.get(address).find(marker) == std::string::npos) {
    if (Clock::now() > deadline) fail(address + " never showed " + marker);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return milliseconds(Clock::now() - closed);
}

using Edit = std::string (*)(const std::string& original, const std::string& marker);

std::string body_edit(const std::string& original, const std::string& marker) { return original + "\n" + marker + ".\n"; }

std::string title_edit(const std::string& original, const std::string& marker) {
  const std::size_t end = original.find("\"\n");
  return original.substr(0, end) + " " + marker + original.substr(end);
}

std::string layout_edit(const std::string& original, const std::string& marker) {
  return original + "<!-- " + marker + " -->\n";
}

void series(Connection& connection, const std::string& name, const std::string& file, const std::string& address,
            Edit edit, int edits, bool verdict, bool settle, bool renamed = false) {
  const std::string original = read_file(file);
  Figures view;
  Figures whole;
  for (int i = 0; i < edits; ++i) {
    std::string marker = std::to_string(i);  // appended piece by piece: g++ 12 warns falsely on "m" + string
    marker.insert(0, 1, 'm');
    marker.append("x").append(name);
    Clock::time_point closed;
    view.samples.push_back(edit_and_poll(connection, file, edit(original, marker), address, marker, closed, renamed));
    if (verdict) {
      connection.get("/__tarnel/sync");
      whole.samples.push_back(milliseconds(Clock::now() - closed));
    }
    if (settle) {
      connection.get("/__tarnel/sync");
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  write_file(file, original);
  if (settle) connection.get("/__tarnel/sync");
  view.print(name + "_view");
  if (verdict) whole.print(name + "_verdict");
}

double status_mib(pid_t pid, const char* field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  const std::size_t length = std::strlen(field);
  while (std::getline(status, line)) {
    if (line.compare(0, length, field) == 0) return std::strtod(line.c_str() + length, nullptr) / 1024.0;
  }
  return 0;
}

double peak_rss_mib(pid_t pid) { return status_mib(pid, "VmHWM:"); }
double rss_mib(pid_t pid) { return status_mib(pid, "VmRSS:"); }

struct Started {
  pid_t pid;
  int port;
};

/// Starts SERVE_BINARY on PROJECT with a free port and reads its first line, which names the port.
Started start_server(const std::string& binary, const std::string& project) {
  int out[2];
  if (pipe(out) != 0) fail("pipe");
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    execl(binary.c_str(), binary.c_str(), project.c_str(), "--port", "0", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string first;
  char ch;
  while (read(out[0], &ch, 1) == 1 && ch != '\n') first += ch;
  // The rest of its output is drained in the background, so that a line per rebuild never blocks it.
  std::thread([fd = out[0]] {
    char sink[4096];
    while (read(fd, sink, sizeof sink) > 0) {
    }
    close(fd);
  }).detach();
  const std::size_t colon = first.rfind(':');
  if (first.rfind("Serving ", 0) != 0 || colon == std::string::npos) fail("unexpected first line: " + first);
  return {pid, std::atoi(first.c_str() + colon + 1)};
}

double median_of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[(values.size() - 1) / 2];
}

int startup(int runs, char** argv, int binaries) {
  const std::string tarnel = argv[0], project = argv[1];
  std::vector<std::vector<double>> starts(static_cast<std::size_t>(binaries));
  std::vector<double> tests;
  for (int run = 0; run < runs; ++run) {
    for (int b = 0; b < binaries; ++b) {
      const auto started = Clock::now();
      const Started server = start_server(argv[2 + b], project);
      {
        Connection connection(server.port);
        connection.get("/__tarnel/sync");
      }
      starts[static_cast<std::size_t>(b)].push_back(std::chrono::duration<double>(Clock::now() - started).count());
      kill(server.pid, SIGKILL);  // its exit is not part of the start
      waitpid(server.pid, nullptr, 0);
    }
    const auto started = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      execl(tarnel.c_str(), tarnel.c_str(), "test", project.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("tarnel test failed");
    tests.push_back(std::chrono::duration<double>(Clock::now() - started).count());
  }
  const double test = median_of(tests);
  std::printf("tarnel test:");
  for (const double t : tests) std::printf(" %.3f", t);
  std::printf("\ntarnel test: %.3f s\n", test);
  for (int b = 0; b < binaries; ++b) {
    const auto& times = starts[static_cast<std::size_t>(b)];
    std::printf("%s:", argv[2 + b]);
    for (const double t : times) std::printf(" %.3f", t);
    const double start = median_of(times);
    std::printf("\n%s: %.3f s, %.2f x tarnel test\n", argv[2 + b], start, start / test);
  }
  return 0;
}

int serve(char** argv) {
  const std::string binary = argv[0], project = argv[1], post = argv[2], address = argv[3], layout = argv[4];
  const int edits = std::atoi(argv[5]);
  const auto started = Clock::now();
  const auto [pid, port] = start_server(binary, project);
  Connection connection(port);
  connection.get("/__tarnel/sync");
  std::printf("startup_s %.3f\n", std::chrono::duration<double>(Clock::now() - started).count());
  std::printf("startup_rss_mib %.1f\n", peak_rss_mib(pid));
  series(connection, "body", post, address, body_edit, edits, false, true);
  series(connection, "save", post, address, body_edit, edits, false, true, true);
  series(connection, "front", post, address, title_edit, edits, false, true);
  series(connection, "layout", layout, address, layout_edit, std::max(3, edits / 3), true, true);
  std::printf("peak_rss_mib %.1f\n", peak_rss_mib(pid));
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}

int churn(char** argv) {
  const std::string binary = argv[0], project = argv[1];
  const long cycles = std::atol(argv[2]);
  const std::string folder = project + "/churn";
  mkdir(folder.c_str(), 0777);
  const auto [pid, port] = start_server(binary, project);
  Connection connection(port);
  connection.get("/__tarnel/sync");
  // A first cycle, so that what every cycle needs once (buffers, the folder's watch) is in "before".
  const auto cycle = [&](long i) {
    // Built by appending: g++ 12 warns wrongly about a short literal + a temporary string.
    std::string title = "Churn ";
    title += std::to_string(i);
    std::string name = "page-";
    name += std::to_string(i);
    const std::string file = folder + "/" + name + ".epellum";
    std::string text = "\"title\" >~< \"";
    text += title;
    text += "\"\n\"layout\" >~< \"page\"\n\"description\" >~< \"d\"\n(^-^)\nText.\n";
    write_file(file, text);
    connection.get("/__tarnel/sync");
    std::string address = "/churn/";
    address += name;
    address += "/";
    if (connection.get(address).find(title) == std::string::npos) fail(address + " does not show the page");
    if (unlink(file.c_str()) != 0) fail("cannot remove " + file);
    connection.get("/__tarnel/sync");
  };
  cycle(0);
  const double before = rss_mib(pid);
  std::printf("rss_before_mib %.1f\n", before);
  const auto started = Clock::now();
  for (long i = 1; i <= cycles; ++i) {
    cycle(i);
    if (cycles >= 10 && i % (cycles / 10) == 0) std::printf("rss_after_%ld_cycles_mib %.1f\n", i, rss_mib(pid));
  }
  const double after = rss_mib(pid);
  std::printf("rss_after_mib %.1f\n", after);
  std::printf("growth_per_cycle_bytes %.0f\n", (after - before) * 1024 * 1024 / static_cast<double>(std::max(1L, cycles)));
  std::printf("cycle_ms %.2f\n", milliseconds(Clock::now() - started) / static_cast<double>(std::max(1L, cycles)));
  rmdir(folder.c_str());
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "churn") return churn(argv + 2);
  if (argc == 8 && std::string(argv[1]) == "serve") return serve(argv + 2);
  if (argc >= 6 && std::string(argv[1]) == "startup") return startup(std::atoi(argv[2]), argv + 3, argc - 5);
  if (argc == 6 && std::string(argv[1]) == "poll") {
    Connection connection(std::atoi(argv[2]));
    series(connection, "body", argv[3], argv[4], body_edit, std::atoi(argv[5]), false, false);
    return 0;
  }
  std::cerr << "usage: serve_bench serve SERVE_BINARY PROJECT POST_FILE POST_ADDRESS LAYOUT_FILE EDITS\n"
               "       serve_bench poll PORT FILE ADDRESS EDITS\n"
               "       serve_bench churn SERVE_BINARY PROJECT CYCLES\n"
               "       serve_bench startup RUNS TARNEL PROJECT SERVE_BINARY...\n";
  return 2;
}
