/*
 * Loads a file into one string, with failures returned as text. read_file() takes the bytes as
 * they are, and read_text_file() adds a UTF-8 check on top. The descriptor is owned by a local
 * object, so the early returns close it too.
 */
#include "tarnel/base/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "tarnel/base/os_error.h"
#include "tarnel/base/utf8.h"

namespace tarnel {
namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

Result<std::string> read_file(std::string_view path) {
  // open() takes a C string and would stop at the NUL, opening a different, shorter name.
  if (path.find('\0') != std::string_view::npos) return fail("file name contained an unexpected NUL byte");
  const std::string path_text(path);
  FileDescriptor file(::open(path_text.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return fail(os_error_text(errno));

  std::string content;
  struct stat status {};
  if (::fstat(file.get(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
    content.reserve(static_cast<std::size_t>(status.st_size));
  }
  // Read until end of file: the size is only a hint, the file may grow or shrink meanwhile.
  char buffer[65536];
  for (;;) {
    std::size_t room = content.capacity() - content.size();
    // With at least 64 KiB spare, bytes go straight into the string; otherwise through the stack
    // buffer, so the last read, which only finds the end, need not grow the string. A 200,000-byte
    // file reserved in full can take one direct read, then a buffered one returning 0.
    if (room >= sizeof buffer) {
      const std::size_t old_size = content.size();
      content.resize(content.capacity());
      const ssize_t got = ::read(file.get(), content.data() + old_size, room);
      if (got < 0) {
        content.resize(old_size);
        if (errno == EINTR) continue;
        return fail(os_error_text(errno));
      }
      content.resize(old_size + static_cast<std::size_t>(got));
      if (got == 0) break;
      continue;
    }
    const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    if (got == 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
  }
  return content;
}

Result<std::string> read_text_file(std::string_view path) {
  auto content = read_file(path);
  // A failed read keeps its own error, as the content is checked only after ok().
  if (content.ok() && !utf8::is_valid(*content)) return fail("stream did not contain valid UTF-8");
  return content;
}

}  // namespace tarnel
