/*
 * Starts the server binary as a child process with its standard input and output on two pipes, and
 * trades framed JSON messages with it. The constructor forks; send() writes a frame, and both
 * send() and pump() hand arriving bytes to read_some(), which cuts whole frames out of input_ and
 * queues them in messages_ until take() empties it. finish() closes the child's input before it
 * waits, since end of input is the signal to stop, and the destructor goes through it too.
 */
#include "lsp_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <utility>

namespace tarnel::lsp {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

LspProcess::LspProcess(const std::filesystem::path& log) {
  int in[2];
  int out[2];
  // Both pipes close on exec, while the dup2() copies on 0 and 1 stay open. Without that the child
  // would keep the write end of its own input and never see it end.
  if (::pipe2(in, O_CLOEXEC) != 0) return;
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return;
  }
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    const int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (err >= 0) ::dup2(err, 2);
    ::signal(SIGPIPE, SIG_DFL);
    ::execl(TARNEL_LSP_BINARY, TARNEL_LSP_BINARY, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  to_ = in[1];
  from_ = out[0];
}

LspProcess::~LspProcess() {
  finish();
  if (from_ >= 0) ::close(from_);
}

int LspProcess::finish() {
  if (to_ >= 0) ::close(to_);
  to_ = -1;
  if (pid_ <= 0) return exit_status_;
  int status = 0;
  bool ended = false;
  // 500 tries 10 ms apart give about five seconds before the kill. Afterwards pid_ is -1, so a
  // second call returns the stored status instead of waiting again.
  for (int i = 0; i < 500 && !ended; ++i) {
    ended = ::waitpid(pid_, &status, WNOHANG) == pid_;
    if (!ended) ::usleep(10000);
  }
  if (!ended) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
  }
  pid_ = -1;
  exit_status_ = ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return exit_status_;
}

bool LspProcess::send(const nlohmann::json& message) {
  const std::string body = message.dump();
  const std::string frame = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  std::size_t done = 0;
  while (done < frame.size()) {
    pollfd fds[2] = {{to_, POLLOUT, 0}, {from_, POLLIN, 0}};
    if (::poll(fds, 2, 10000) <= 0) return false;
    if (fds[1].revents & (POLLIN | POLLHUP)) read_some();
    if (fds[0].revents & (POLLERR | POLLHUP)) return false;
    if (fds[0].revents & POLLOUT) {
      const ssize_t wrote = ::write(to_, frame.data() + done, frame.size() - done);
      if (wrote <= 0) return false;
      done += static_cast<std::size_t>(wrote);
    }
  }
  return true;
}

bool LspProcess::pump(std::chrono::milliseconds wait) {
  if (ended_) return false;
  pollfd fd{from_, POLLIN, 0};
  // A timeout gives true as well: silence is not the end.
  if (::poll(&fd, 1, static_cast<int>(wait.count())) > 0) return read_some();
  return true;
}

std::vector<nlohmann::json> LspProcess::take() { return std::exchange(messages_, {}); }

bool LspProcess::read_some() {
  char chunk[65536];
  const ssize_t got = ::read(from_, chunk, sizeof chunk);
  if (got <= 0) {
    ended_ = true;
    return false;
  }
  input_.append(chunk, static_cast<std::size_t>(got));
  for (;;) {
    // For "Content-Length: 2", the blank line and "{}", head_end is 17, the length is read from
    // offset 16, and 17 + 4 + 2 = 23 bytes are erased. A frame still short of its bytes stays in
    // input_ for the next read.
    const std::size_t head_end = input_.find("\r\n\r\n");
    if (head_end == std::string::npos) break;
    const std::size_t field = input_.find("Content-Length: ");
    if (field == std::string::npos || field > head_end) break;
    const std::size_t length = std::stoul(input_.substr(field + 16, head_end - field - 16));
    if (input_.size() < head_end + 4 + length) break;
    messages_.push_back(nlohmann::json::parse(input_.substr(head_end + 4, length)));
    input_.erase(0, head_end + 4 + length);
  }
  return true;
}

std::string uri_of(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const char c : path) {
    // Unsigned, so that a byte above 127 still gives table indexes from 0 to 15: "é" is the bytes
    // C3 A9 and becomes %C3%A9.
    const auto byte = static_cast<unsigned char>(c);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
        c == '_' || c == '.') {
      uri.push_back(c);
    } else {
      uri += {'%', kHex[byte >> 4], kHex[byte & 15]};
    }
  }
  return uri;
}

std::string path_of(const std::string& uri) {
  std::string path;
  for (std::size_t i = 7; i < uri.size(); ++i) {
    if (uri[i] == '%' && i + 2 < uri.size()) {
      path.push_back(static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      path.push_back(uri[i]);
    }
  }
  return path;
}

}  // namespace tarnel::lsp
