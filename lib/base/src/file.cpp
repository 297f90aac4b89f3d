#include "tarnel/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "tarnel/descriptor.h"
#include "tarnel/os_error.h"
#include "tarnel/path.h"
#include "tarnel/utf8.h"

namespace tarnel {
namespace {

// With `link`, the path is first opened without following a link, so that a regular file costs no
// second call; a link (ELOOP) gets its own status in `link` and is opened again through it.
int open_for_reading(const char* path, struct stat* link) {
  if (link == nullptr) return ::open(path, O_RDONLY | O_CLOEXEC);
  *link = {};
  const int file = ::open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (file >= 0 || errno != ELOOP || ::lstat(path, link) != 0 || !S_ISLNK(link->st_mode)) return file;
  return ::open(path, O_RDONLY | O_CLOEXEC);
}

Status read_file_into(std::string_view path, std::string& content, struct stat* opened = nullptr,
                      struct stat* link = nullptr) {
  const auto path_text = c_path(path);
  if (!path_text) return fail(kNulInPathText);
  const FileDescriptor file(open_for_reading(path_text->c_str(), link));
  if (file.get() < 0) return fail(os_error_text(errno));

  // The size is only a hint (the file may change meanwhile), so read until end of file, straight into
  // the string; one byte more than the size lets the first read already see the end.
  struct stat status {};
  std::size_t expected = 0;
  const bool have_status = ::fstat(file.get(), &status) == 0;
  if (have_status && S_ISREG(status.st_mode) && status.st_size > 0) {
    expected = static_cast<std::size_t>(status.st_size);
  }
  if (opened != nullptr) {
    *opened = {};
    if (have_status) *opened = status;
  }
  content.resize(expected + 1);
  std::size_t filled = 0;
  for (;;) {
    if (filled == content.size()) content.resize(content.size() * 2 + 4096);
    const std::size_t asked = content.size() - filled;
    const ssize_t got = ::read(file.get(), content.data() + filled, asked);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
    // A read of a regular file that stops short at exactly the size the file had when opened has met its
    // end: the call that would return 0 is left out. A file that grew meanwhile fills the spare byte, one
    // that shrank stops short of the size, and both go on to the read that returns 0.
    if (expected > 0 && filled == expected && static_cast<std::size_t>(got) < asked) break;
  }
  content.resize(filled);
  return {};
}

}  // namespace

Result<std::string> read_file(std::string_view path) {
  std::string content;
  if (auto read = read_file_into(path, content); !read) return read.take_failure();
  return content;
}

Status read_text_file_into(std::string_view path, std::string& out, struct stat* opened, struct stat* link) {
  if (auto read = read_file_into(path, out, opened, link); !read) return read;
  if (!utf8::is_valid(out)) return fail("stream did not contain valid UTF-8");
  return {};
}

Result<std::string> read_text_file(std::string_view path) {
  auto content = read_file(path);
  if (content.ok() && !utf8::is_valid(*content)) return fail("stream did not contain valid UTF-8");
  return content;
}

}  // namespace tarnel
