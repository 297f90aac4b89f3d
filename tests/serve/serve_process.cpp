/*
 * Runs one tarnel-serve process per object and turns its output and its end into values a test can
 * check. The constructor forks and execs with the child's output sent to two temporary files; the
 * wait functions poll those files or the process. running(), stop(), wait() and the destructor all
 * learn of the end through reap(), which records status_ and signal_ once, so a finished process
 * is not waited for again.
 */
#include "serve/serve_process.h"

#include "serve/http_client.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace tarnel::serve_test {
namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

/// A file for one of the child's streams, in the system's temporary directory.
std::string make_stream_file(const char* name) {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tarnel-serve-" + name + "-XXXXXX";
  // mkstemp writes the real name over the X's in place, so the returned pattern is the path by
  // which the child opens the file again.
  const int fd = mkstemp(pattern.data());
  if (fd >= 0) close(fd);
  return pattern;
}

}  // namespace

const char* serve_binary() { return TARNEL_SERVE_BINARY; }

ServeProcess::ServeProcess(const std::string& directory, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& launcher)
    : out_path_(make_stream_file("out")), err_path_(make_stream_file("err")) {
  std::vector<std::string> argv_text = launcher;
  argv_text.push_back(serve_binary());
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  for (const std::string& word : argv_text) command_ += (command_.empty() ? "" : " ") + word;
  // argv points into the strings of argv_text, which must stay unchanged until exec. Both are
  // built before the fork because the child must not allocate.
  std::vector<char*> argv;
  for (std::string& word : argv_text) argv.push_back(word.data());
  argv.push_back(nullptr);

  pid_ = fork();
  if (pid_ == 0) {
    // Only async-signal-safe calls until exec.
    signal(SIGPIPE, SIG_DFL);
    // The signal mask survives exec: a SIGTERM blocked in the test would stay blocked in the
    // server, and stop() would run into its limit.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(out_path_.c_str(), O_WRONLY | O_TRUNC);
    const int err = open(err_path_.c_str(), O_WRONLY | O_TRUNC);
    if (in >= 0 && out >= 0 && err >= 0 && chdir(directory.c_str()) == 0 && dup2(in, 0) == 0 && dup2(out, 1) == 1 &&
        dup2(err, 2) == 2) {
      execvp(argv[0], argv.data());
    }
    // _exit skips the exit handlers and buffered output that the child inherited from the test.
    _exit(127);
  }
  // Marked as ended, because kill() with a pid of -1 would signal every process it is allowed to
  // reach.
  if (pid_ < 0) ended_ = true;
}

ServeProcess::~ServeProcess() {
  if (!ended_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    reap(true, std::chrono::seconds(30));
  }
  unlink(out_path_.c_str());
  unlink(err_path_.c_str());
}

int ServeProcess::reap(bool block, std::chrono::seconds limit) {
  // Once the process is reaped, the system may give its number to another one, so pid_ is not used
  // again.
  if (ended_) return status_;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t got = waitpid(pid_, &status, WNOHANG);
    if (got == pid_) {
      ended_ = true;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
      return status_;
    }
    if (got < 0 && errno != EINTR) {
      ended_ = true;
      return status_;
    }
    // -2 means still running; it cannot clash with an exit status (0 to 255) or with -1.
    if (!block) return -2;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      ended_ = true;
      status_ = -1;
      return status_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool ServeProcess::running() { return reap(false, std::chrono::seconds(0)) == -2; }

int ServeProcess::stop(int signal, std::chrono::seconds limit) {
  if (!ended_) kill(pid_, signal);
  return reap(true, limit);
}

int ServeProcess::wait(std::chrono::seconds limit) { return reap(true, limit); }

bool ServeProcess::wait_until_listening(std::chrono::seconds limit) {
  static const std::regex kServing(R"(Serving ".*" at http://[^:/]+:([0-9]+)/)");
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string text = out();
    const std::size_t end = text.find('\n');
    if (end != std::string::npos) {
      first_line_ = text.substr(0, end);
      std::smatch match;
      // The whole first line must match; one that ends in :8123/ gives port 8123.
      if (!std::regex_match(first_line_, match, kServing)) return false;
      port_ = std::stoi(match[1].str());
      return true;
    }
    if (!running()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

bool ServeProcess::wait_until_ready(std::chrono::seconds limit) {
  return wait_until_listening(limit) && HttpClient(port_).get("/__tarnel/sync").status == 200;
}

std::string ServeProcess::out() const { return read_file(out_path_); }
std::string ServeProcess::err() const { return read_file(err_path_); }

std::string ServeProcess::state() {
  // running() comes first because it reaps, which brings signal_ and status_ up to date.
  if (running()) return "running";
  if (signal_ != 0) return "killed by signal " + std::to_string(signal_) + " (" + strsignal(signal_) + ")";
  return "exited with status " + std::to_string(status_);
}

std::string ServeProcess::describe() {
  std::ostringstream text;
  text << "`" << command_ << "` (" << state() << ")";
  text << "\n--- standard output:\n" << out() << "--- standard error:\n" << err() << "---";
  return text.str();
}

}  // namespace tarnel::serve_test
