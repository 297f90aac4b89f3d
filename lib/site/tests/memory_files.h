#pragma once
// A tree of files in memory that answers the engine's questions as the disk would: directories listed in
// the order their entries were made, regular files, symbolic links (relative or absolute, dangling, in
// loops: ELOOP after 40 of them), permission bits that make a directory unlistable or unsearchable and a
// file unreadable (EACCES, as for a user who is not root), and stamps that change as the disk's do: a new
// inode for each new file, the size, a modification time that can be set back and a status-change time
// that moves with every change and never goes back. Reads and listings can be made to fail for a passing
// reason (EMFILE on the Nth one), so the engine's paths for such failures run. For tests and the fuzz
// target; no test framework here.
//
// Paths are absolute ("/site/posts/a.epellum"); a relative path is taken from the root. The changes
// below are made as a program allowed to make them would (their own permission bits are not checked);
// each gives the error number the system would refuse it with, or 0.

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarnel/site/file_source.h"

namespace tarnel::site::testing {

class MemoryFiles final : public FileSource {
 public:
  MemoryFiles();
  ~MemoryFiles() override;

  /// Writes a regular file (through a link, the file it names), creating it when it is not there; its
  /// directory must be.
  int write(std::string_view path, std::string bytes);
  /// Makes the directory and any missing above it.
  int make_directories(std::string_view path);
  /// Removes a file or link, or an empty directory.
  int remove(std::string_view path);
  /// Removes a file or link, or a directory with everything in it. Missing is no error.
  int remove_all(std::string_view path);
  /// rename(2): over a file, or over an empty directory when a directory is moved.
  int rename(std::string_view from, std::string_view to);
  /// Makes `path` a symbolic link holding `target`.
  int symlink(std::string_view target, std::string_view path);
  /// Sets the permission bits of what the path names.
  int chmod(std::string_view path, mode_t permissions);
  /// Sets the modification time of what the path names (the status-change time moves on).
  int set_modified(std::string_view path, std::timespec modified);

  /// The `n`th read or listing from now fails with `error` (n 0: none does).
  void fail_later(std::size_t n, int error = EMFILE) {
    fail_in_ = n;
    fail_error_ = error;
  }
  /// Reads and listings asked so far.
  std::uint64_t questions() const { return questions_; }

  Status read(const std::string& path, std::string& out, std::optional<FileStamp>& stamp) override;
  int open_error(const std::string& path) override;
  int write_error(const std::string& directory) override;
  fs::SourceResult<std::vector<fs::DirectoryEntry>> entries(std::string_view path, bool follow_link) override;
  fs::SourceResult<fs::Stamp> status(std::string_view path, bool follow_link) override;

 private:
  struct Node;
  struct Found;

  Found resolve(std::string_view path, bool follow_last) const;
  Found resolve_parent(std::string_view path, int& error) const;
  std::shared_ptr<Node> make(int kind, mode_t permissions);
  std::timespec tick();
  void touch(Node& node);
  void changed(Node& node);
  fs::Stamp stamp_of(const Node& node) const;
  bool passing_failure();
  static bool holds(const Node& directory, const Node& node);

  std::shared_ptr<Node> root_;
  ino_t next_inode_ = 2;
  std::int64_t clock_ = 0;
  std::size_t fail_in_ = 0;
  int fail_error_ = 0;
  std::uint64_t questions_ = 0;
};

}  // namespace tarnel::site::testing
