#include "tarnel/fs/copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "system.h"
#include "tarnel/descriptor.h"
#include "tarnel/path.h"
#include "tarnel/text.h"
#include "tarnel/utf8.h"
#include "tarnel/fs/checks.h"
#include "tarnel/fs/tree.h"

namespace tarnel::fs {
namespace {

using detail::FileDescriptor;

Failure<FsError> fs_fail(FsErrorKind kind, std::string message) {
  return fail(FsError{std::move(message), kind, std::nullopt, {}});
}

Failure<FsError> os_fail(int error_number) { return fail(fs_error_from_os(error_number)); }

// copy_file_range may refuse whole classes of files (other file systems, old kernels, seccomp
// filters, special files); those are worth a plain read/write before giving up.
bool calls_for_fallback(int error_number) {
  switch (error_number) {
    case ENOSYS:
    case EXDEV:
    case EINVAL:
    case EPERM:
    case EOPNOTSUPP:
    case ETXTBSY:
    case EBADF:
      return true;
    default:
      return false;
  }
}

// Copies by read and write from the descriptors' current offsets to the end of the source.
Result<std::uint64_t, FsError> copy_by_read_write(int from, int to) {
  constexpr std::size_t kBufferSize = 256 * 1024;
  const auto buffer = std::make_unique<char[]>(kBufferSize);
  std::uint64_t copied = 0;
  for (;;) {
    const ssize_t got = ::read(from, buffer.get(), kBufferSize);
    if (got < 0) {
      if (errno == EINTR) continue;
      return os_fail(errno);
    }
    if (got == 0) return copied;
    const auto put = write_whole(to, std::string_view(buffer.get(), static_cast<std::size_t>(got)));
    if (!put && put.error() == 0) return fail(fs_error_from_io_failure(kWriteZeroText));
    if (!put) return os_fail(put.error());
    copied += static_cast<std::uint64_t>(got);
  }
}

// Copies inside the kernel where it can, falling back to read/write when copy_file_range is
// unavailable for these files. A first call that copies nothing also falls back: some files
// (those of /proc, for one) report no size and yield nothing to copy_file_range.
Result<std::uint64_t, FsError> copy_bytes(int from, int to) {
  constexpr std::size_t kChunk = std::size_t{1} << 30;
  std::uint64_t copied = 0;
  for (;;) {
    const ssize_t moved = ::copy_file_range(from, nullptr, to, nullptr, kChunk, 0);
    if (moved > 0) {
      copied += static_cast<std::uint64_t>(moved);
      continue;
    }
    if (moved == 0 && copied > 0) return copied;
    if (moved < 0 && errno == EINTR) continue;
    if (moved < 0 && !(copied == 0 && calls_for_fallback(errno))) return os_fail(errno);
    auto rest = copy_by_read_write(from, to);
    if (!rest) return rest;
    return copied + *rest;
  }
}

// Creates or truncates the destination with the source's permission bits and copies every byte.
Result<std::uint64_t, FsError> copy_contents(std::string_view source, std::string_view destination) {
  auto from = detail::open_path(source, O_RDONLY);
  if (!from) return fail(from.error().to_fs_error());
  struct stat source_status {};
  if (::fstat(from->get(), &source_status) != 0) return os_fail(errno);
  const mode_t permissions = source_status.st_mode & 07777;

  auto to = detail::open_path(destination, O_WRONLY | O_CREAT | O_TRUNC, permissions);
  if (!to) return fail(to.error().to_fs_error());
  // The umask narrowed the bits of a new file, and an existing file kept its own.
  struct stat destination_status {};
  if (::fstat(to->get(), &destination_status) != 0) return os_fail(errno);
  if (S_ISREG(destination_status.st_mode) && ::fchmod(to->get(), permissions) != 0) return os_fail(errno);
  return copy_bytes(from->get(), to->get());
}

// The part of a listed path below the listed directory: "assets/img/b.png" below "assets" is
// "img/b.png". Every listed path is built from the directory's text, so a mismatch is a fault.
Result<std::string_view, FsError> path_below(std::string_view listed, std::string_view directory) {
  const bool below = listed.substr(0, directory.size()) == directory &&
                     (listed.size() == directory.size() || directory.empty() || directory.back() == '/' ||
                      listed[directory.size()] == '/');
  if (!below) {
    return fs_fail(FsErrorKind::PrefixMismatch, "Failed to strip the path prefix. Look inside err_kind for more details.");
  }
  std::string_view rest = listed.substr(directory.size());
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  return rest;
}

Result<void, FsError> make_directory(const std::string& path) {
  const auto text = c_path(path);
  if (!text) return fail(fs_error_from_io_failure(kNulInPathText));
  if (::mkdir(text->c_str(), 0777) != 0) return os_fail(errno);
  return {};
}

std::string target_of(std::string_view target_root, std::string_view rest) {
  return rest.empty() ? std::string(target_root) : join_path(target_root, rest);
}

}  // namespace

Result<std::uint64_t, FsError> copy_file(std::string_view source, std::string_view destination) {
  const bool source_is_text = utf8::is_valid(source);
  if (!path_exists(source)) {
    return fs_fail(FsErrorKind::NotFound, source_is_text
                                              ? fill("Path \"{}\" does not exist or you don't have access!", {source})
                                              : "Path does not exist or you don't have access!");
  }
  if (!is_file(source)) {
    return fs_fail(FsErrorKind::NotAFile,
                   source_is_text ? fill("Path \"{}\" is not a file!", {source}) : "Path is not a file!");
  }
  // A destination whose name is not text cannot be named in the message, so it is not looked for.
  if (utf8::is_valid(destination) && path_exists(destination)) {
    return fs_fail(FsErrorKind::AlreadyExists, fill("Path \"{}\" exists", {destination}));
  }
  return copy_contents(source, destination);
}

Result<std::uint64_t, FsError> copy_directory(std::string_view source, std::string_view destination) {
  const bool source_is_text = utf8::is_valid(source);
  if (!path_exists(source)) {
    return fs_fail(FsErrorKind::NotFound, source_is_text
                                              ? fill("Path \"{}\" does not exist or you don't have access!", {source})
                                              : "Path does not exist Or you don't have access!");
  }
  if (!is_directory(source)) {
    return fs_fail(FsErrorKind::NotADirectory,
                   source_is_text ? fill("Path \"{}\" is not a directory!", {source}) : "Path is not a directory!");
  }
  const auto component = last_component(source);
  if (!component) return fs_fail(FsErrorKind::NotADirectory, "Invalid folder from");
  const std::string target_root = join_path(destination, *component);

  // The whole tree is listed before anything is created, so a tree that cannot be listed leaves
  // the destination untouched.
  auto listing = list_tree(source, 0);
  if (!listing) return listing.take_failure();

  for (const std::string& directory : listing->directories) {
    auto rest = path_below(directory, source);
    if (!rest) return rest.take_failure();
    const std::string target = target_of(target_root, *rest);
    if (path_exists(target)) continue;
    if (auto made = make_directory(target); !made) return made.take_failure();
  }

  std::uint64_t copied = 0;
  for (const std::string& file : listing->files) {
    auto rest = path_below(file, source);
    if (!rest) return rest.take_failure();
    auto bytes = copy_file(file, target_of(target_root, *rest));
    if (!bytes) return bytes.take_failure();
    copied += *bytes;
  }
  return copied;
}

Result<std::uint64_t, FsError> copy_paths(std::span<const std::string> sources, std::string_view destination) {
  std::uint64_t copied = 0;
  for (const std::string& source : sources) {
    if (is_directory(source)) {
      auto bytes = copy_directory(source, destination);
      if (!bytes) return bytes.take_failure();
      copied += *bytes;
      continue;
    }
    const auto name = file_name(source);
    if (!name) return fs_fail(FsErrorKind::BadFileName, "Invalid file name");
    if (!utf8::is_valid(*name)) continue;
    auto bytes = copy_file(source, join_path(destination, *name));
    if (!bytes) return bytes.take_failure();
    copied += *bytes;
  }
  return copied;
}

}  // namespace tarnel::fs
