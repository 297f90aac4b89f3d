/*
 * Runs a program in a child process under chosen stream conditions and records its output and its
 * end, and prepares and inspects the temporary directories it works in. A run opens all
 * descriptors first, forks, learns over a close-on-exec status pipe whether the program started,
 * drains the output pipes and then reaps the child. Problems of the run itself go into
 * harness_error, so they never compare equal to an expected result. File helpers instead add a
 * failure to the current test and carry on. Scratch resolves paths against its own directory and
 * hands the work to the free functions.
 */
#include "e2e/harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace tarnel::e2e {
namespace fs = std::filesystem;
namespace {

// This is one budget for reading all output of a run, not a limit on each wait.
constexpr std::chrono::seconds kHangTimeout{120};

// Call this straight after the failing call, before a cleanup such as close can overwrite errno.
std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Resetting to -1 makes a second close of the same variable harmless, so cleanup can run at any
// stage.
void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

/// The descriptors one child stream needs: what the child gets, and what the parent reads.
struct StreamEnds {
  // Left at -1, this tells exec_child to close the stream in the child.
  int child = -1;
  // Left at -1, this means there is nothing to read; read_streams then skips the stream.
  int parent = -1;
};

bool open_stream(Stream mode, StreamEnds& ends, std::string& error) {
  int fds[2];
  switch (mode) {
    case Stream::Closed:
      return true;
    case Stream::DevFull:
      // Close-on-exec drops this descriptor when the program starts. The copy that dup2 puts on 1
      // or 2 does not inherit the flag and stays open.
      ends.child = open("/dev/full", O_WRONLY | O_CLOEXEC);
      if (ends.child < 0) error = errno_text("open /dev/full");
      return ends.child >= 0;
    case Stream::Captured:
    case Stream::BrokenPipe:
      if (pipe2(fds, O_CLOEXEC) != 0) {
        error = errno_text("pipe2");
        return false;
      }
      ends.parent = fds[0];
      ends.child = fds[1];
      // The reader must be gone before the fork, so that even the child's first write meets a
      // broken pipe.
      if (mode == Stream::BrokenPipe) close_fd(ends.parent);
      return true;
  }
  return false;
}

/// Runs in the child between fork and exec: only async-signal-safe calls. On failure the errno
/// goes to `status_fd` and the child exits.
[[noreturn]] void exec_child(const char* program, char* const* argv, const char* directory, int in, int out,
                             int err, std::size_t memory_limit, int status_fd) {
  // An ignored signal stays ignored across exec, so a SIGPIPE setting inherited from the test
  // runner would hide a missing protection in the program.
  signal(SIGPIPE, SIG_DFL);
  // Resource limits survive exec, so a limit set here governs the new program.
  if (memory_limit != 0) {
    const rlimit limit{memory_limit, memory_limit};
    if (setrlimit(RLIMIT_AS, &limit) != 0) {
      const int failure = errno;
      (void)!write(status_fd, &failure, sizeof failure);
      _exit(127);
    }
  }
  // The blocked-signal mask survives exec too; an empty one keeps the test process's mask from
  // reaching the program.
  sigset_t all;
  sigemptyset(&all);
  sigprocmask(SIG_SETMASK, &all, nullptr);
  // The chain stops at the first failing call, which leaves its errno for the report below. A
  // negative descriptor skips the dup2, and the stream is closed afterwards.
  if (chdir(directory) == 0 && dup2(in, 0) == 0 && (out < 0 || dup2(out, 1) == 1) &&
      (err < 0 || dup2(err, 2) == 2)) {
    if (out < 0) close(1);
    if (err < 0) close(2);
    // execv returns only when it fails, so reaching the code below means that the program did not
    // start.
    execv(program, argv);
  }
  const int failure = errno;
  (void)!write(status_fd, &failure, sizeof failure);
  // _exit skips exit handlers and the flushing of stdio buffers copied from the parent, which
  // would otherwise print test output twice.
  _exit(127);
}

/// Reads both captured streams until they end or the child seems hung.
bool read_streams(int& out_fd, int& err_fd, RunResult& result) {
  // Both pipes are watched together. Reading one to its end first could deadlock, with the child
  // blocked on the other pipe once it is full.
  const auto deadline = std::chrono::steady_clock::now() + kHangTimeout;
  char buffer[65536];
  while (out_fd >= 0 || err_fd >= 0) {
    // poll ignores a negative descriptor and reports no events for it, so a finished stream can
    // keep its slot.
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    // The remaining time is worked out anew each round: after 50 s of steady output, 70,000 ms are
    // left, so a chatty child cannot extend the deadline.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    const int ready = poll(fds, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    for (int i = 0; i < 2; ++i) {
      int& fd = i == 0 ? out_fd : err_fd;
      std::string& text = i == 0 ? result.out : result.err;
      // Any event leads to a read, not just POLLIN, because a closed writing end may be reported
      // as POLLHUP alone and only the read then shows the end.
      if (fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // End of file and real read errors both finish the stream; an interrupted read leaves it
        // open for the next round.
        close_fd(fd);
      }
    }
  }
  return true;
}

// The field that does not apply keeps its default: exit status 3 gives {3, signal 0}, a SIGKILL
// gives {-1, signal 9}.
void record_status(int status, RunResult& result) {
  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
}

// The computation is purely textual, so symbolic links are not resolved: "/t/site/a/b" below
// "/t/site" gives "a/b".
std::string relative_key(const fs::path& path, const fs::path& root) {
  return path.lexically_relative(root).generic_string();
}

std::string read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace

// The signal and harness_error keep their empty defaults, so comparing with this also demands that
// no signal and no harness problem occurred.
RunResult RunResult::success(std::string out) {
  RunResult result;
  result.out = std::move(out);
  result.exit_code = 0;
  return result;
}

RunResult RunResult::failure(std::string err) {
  RunResult result;
  result.err = std::move(err);
  result.exit_code = 1;
  return result;
}

void PrintTo(const RunResult& result, std::ostream* os) {
  *os << "{exit " << result.exit_code;
  if (result.signal != 0) *os << ", signal " << result.signal << " (" << strsignal(result.signal) << ")";
  *os << ", stdout " << testing::PrintToString(result.out) << ", stderr " << testing::PrintToString(result.err);
  if (!result.harness_error.empty()) *os << ", harness error: " << result.harness_error;
  *os << "}";
}

const char* tarnel_binary() { return TARNEL_BINARY; }

std::string fixture_path(std::string_view name) { return (fs::path(TARNEL_FIXTURES_DIR) / name).string(); }

RunResult run_program(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& directory, const RunOptions& options) {
  RunResult result;
  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers refer into argv_text, which must not change from here on, since growing it could
  // move the strings.
  for (std::string& text : argv_text) argv.push_back(text.data());
  argv.push_back(nullptr);

  StreamEnds out;
  StreamEnds err;
  int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int status_pipe[2] = {-1, -1};
  const auto close_all = [&] {
    close_fd(in), close_fd(out.child), close_fd(out.parent), close_fd(err.child), close_fd(err.parent);
    close_fd(status_pipe[0]), close_fd(status_pipe[1]);
  };
  if (in < 0) result.harness_error = errno_text("open /dev/null");
  if (result.harness_error.empty() && pipe2(status_pipe, O_CLOEXEC) != 0) result.harness_error = errno_text("pipe2");
  // Each step runs only while no error is recorded. The second result can be ignored because a
  // failure is also left in harness_error, which is checked next.
  if (result.harness_error.empty() && open_stream(options.out, out, result.harness_error)) {
    open_stream(options.err, err, result.harness_error);
  }
  if (!result.harness_error.empty()) {
    close_all();
    return result;
  }

  // The argument array is finished before the fork, because allocating memory in the child would
  // not be async-signal-safe.
  const pid_t pid = fork();
  if (pid < 0) {
    result.harness_error = errno_text("fork");
    close_all();
    return result;
  }
  if (pid == 0) {
    exec_child(program.c_str(), argv.data(), directory.c_str(), in, out.child, err.child, options.memory_limit,
               status_pipe[1]);
  }

  // The parent must drop its copies of the child's ends. While it held a writing end, the status
  // read would block forever and the output pipes would never reach their end.
  close_fd(in), close_fd(out.child), close_fd(err.child), close_fd(status_pipe[1]);
  int exec_errno = 0;
  ssize_t got;
  do {
    // This waits for the outcome of the start: a successful exec closes the pipe and gives 0
    // bytes, a failed one delivers the errno.
    got = read(status_pipe[0], &exec_errno, sizeof exec_errno);
  } while (got < 0 && errno == EINTR);
  // The function goes on after a failed start, so the child is still reaped and its status 127 is
  // recorded beside the error.
  if (got > 0) {
    result.harness_error = "could not start " + program + " in " + directory + ": " + std::strerror(exec_errno);
  }

  if (!read_streams(out.parent, err.parent, result)) {
    // The kill has to precede waitpid, which would otherwise wait for the hung child without
    // limit.
    kill(pid, SIGKILL);
    result.harness_error = "killed after " + std::to_string(kHangTimeout.count()) + " s: it seems to hang";
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  record_status(status, result);
  close_all();
  return result;
}

FileTree list_files(const std::string& directory) {
  FileTree files;
  std::error_code error;
  // The error-code form of increment reports a failure instead of throwing. Links to directories
  // are not followed, so a link to a parent cannot cause an endless walk.
  for (fs::recursive_directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    // symlink_status looks at the entry itself, so a link to a regular file is left out.
    if (it->symlink_status().type() == fs::file_type::regular) {
      files.emplace(relative_key(it->path(), directory), read_whole(it->path()));
    }
  }
  if (error) ADD_FAILURE() << "cannot list " << directory << ": " << error.message();
  return files;
}

std::vector<std::string> list_entries(const std::string& directory) {
  std::vector<std::string> entries;
  std::error_code error;
  for (fs::recursive_directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    std::string key = relative_key(it->path(), directory);
    const fs::file_type type = it->symlink_status().type();
    if (type == fs::file_type::directory) key += '/';
    if (type == fs::file_type::symlink) key += " -> " + fs::read_symlink(it->path()).string();
    entries.push_back(std::move(key));
  }
  if (error) ADD_FAILURE() << "cannot list " << directory << ": " << error.message();
  std::sort(entries.begin(), entries.end());
  return entries;
}

std::vector<std::string> listing_order(const std::string& directory) {
  std::vector<std::string> names;
  DIR* handle = opendir(directory.c_str());
  if (handle == nullptr) {
    ADD_FAILURE() << errno_text(("opendir " + directory).c_str());
    return names;
  }
  while (const dirent* entry = readdir(handle)) {
    const std::string_view name = entry->d_name;
    // The name lives in a buffer that the next readdir may reuse, so it is copied into the result
    // here.
    if (name != "." && name != "..") names.emplace_back(name);
  }
  closedir(handle);
  return names;
}

Scratch::Scratch() {
  std::string pattern = (fs::temp_directory_path() / "tarnel-e2e-XXXXXX").string();
  // mkdtemp replaces the six X characters in place, so afterwards pattern holds the name of the
  // created directory.
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << errno_text("mkdtemp");
  path_ = pattern;
}

Scratch::~Scratch() {
  if (testing::Test::HasFailure()) {
    std::cerr << "scratch directory kept for inspection: " << path_ << "\n";
    return;
  }
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string Scratch::path_of(std::string_view relative) const {
  // Joining an empty path would add a trailing slash, hence the special case. An absolute argument
  // replaces the scratch path altogether.
  return relative.empty() ? path_ : (fs::path(path_) / relative).string();
}

void Scratch::write(const FileTree& files, std::string_view below) const {
  for (const auto& [relative, content] : files) write_file((fs::path(below) / relative).string(), content);
}

void Scratch::write_file(std::string_view relative, std::string_view content) const {
  const fs::path target = path_of(relative);
  std::error_code error;
  fs::create_directories(target.parent_path(), error);
  std::ofstream file(target, std::ios::binary | std::ios::trunc);
  file.write(content.data(), static_cast<std::streamsize>(content.size()));
  // Closing flushes the buffer, so a full disk may show only now; the stream is therefore checked
  // after this.
  file.close();
  if (error || !file) ADD_FAILURE() << "cannot write " << target;
}

void Scratch::make_directory(std::string_view relative) const {
  std::error_code error;
  fs::create_directories(path_of(relative), error);
  if (error) ADD_FAILURE() << "cannot create " << path_of(relative) << ": " << error.message();
}

void Scratch::copy_fixture(std::string_view name, std::string_view destination) const {
  const std::string source = fixture_path(name);
  if (!fs::is_directory(source)) {
    ADD_FAILURE() << "no fixture directory " << source;
    return;
  }
  make_directory(destination);
  std::error_code error;
  // copy_symlinks recreates links as links instead of copying what they point to.
  fs::copy(source, path_of(destination),
           fs::copy_options::recursive | fs::copy_options::overwrite_existing | fs::copy_options::copy_symlinks, error);
  if (error) ADD_FAILURE() << "cannot copy fixture " << source << ": " << error.message();
}

FileTree Scratch::files(std::string_view below) const { return list_files(path_of(below)); }

std::vector<std::string> Scratch::entries(std::string_view below) const { return list_entries(path_of(below)); }

bool Scratch::exists(std::string_view relative) const {
  std::error_code ignored;
  // The link itself is examined, so a dangling link counts as existing.
  return fs::exists(fs::symlink_status(path_of(relative), ignored));
}

std::vector<std::string> Scratch::listing_order(std::string_view relative) const {
  // The qualifier is required: the member of the same name hides the free function inside the
  // class.
  return e2e::listing_order(path_of(relative));
}

void Scratch::make_link(std::string_view relative, std::string_view target) const {
  std::error_code error;
  fs::create_symlink(target, path_of(relative), error);
  if (error) ADD_FAILURE() << "cannot link " << path_of(relative) << ": " << error.message();
}

RunResult Scratch::run(const std::vector<std::string>& arguments, const RunOptions& options) const {
  return run_program(tarnel_binary(), arguments, path_of(options.working_directory), options);
}

}  // namespace tarnel::e2e
