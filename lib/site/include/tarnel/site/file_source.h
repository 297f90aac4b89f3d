#pragma once
// Every question the engine asks of the project's files, in one interface: the bytes and stamps of
// files, the entries of directories and the status of paths (the walks ask through it too), and whether
// a file opens and a directory takes new entries. The rest of the engine never asks whether the answers
// come from the disk, from an editor's unsaved buffers over it, or from a tree in memory.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "tarnel/result.h"
#include "tarnel/fs/tree_source.h"
#include "tarnel/site/file_stamp.h"

namespace tarnel::site {

class FileSource : public fs::TreeSource {
 public:
  /// Reads the whole file as UTF-8 text into `out`. `stamp` receives the file's stamp as it was opened,
  /// or nothing when it could not be opened. Fails with the system's text, as read_text_file does.
  virtual Status read(const std::string& path, std::string& out, std::optional<FileStamp>& stamp) = 0;
  /// The stamp of the file now, or nothing when its status cannot be read. By default from the status
  /// of the path, and for a symbolic link that of what it names.
  virtual std::optional<FileStamp> stamp(const std::string& path);
  /// 0 when the file opens for reading, or the error number of the open.
  virtual int open_error(const std::string& path) = 0;
  /// 0 when the process may create entries in the directory (write and search permission), or the
  /// error number that says why not.
  virtual int write_error(const std::string& directory) = 0;

  // Path checks: they follow symbolic links and never fail (a path whose status cannot be read is not there).
  bool exists(std::string_view path) { return status(path, true).ok(); }
  bool is_file(std::string_view path);
  bool is_directory(std::string_view path);
};

/// The disk.
FileSource& disk_files();

/// Another source with some of its answers changed: every question it does not override goes below.
class FilesOver : public FileSource {
 public:
  explicit FilesOver(FileSource& below) : below_(&below) {}

  Status read(const std::string& path, std::string& out, std::optional<FileStamp>& stamp) override {
    return below_->read(path, out, stamp);
  }
  std::optional<FileStamp> stamp(const std::string& path) override { return below_->stamp(path); }
  int open_error(const std::string& path) override { return below_->open_error(path); }
  int write_error(const std::string& directory) override { return below_->write_error(directory); }
  fs::SourceResult<std::vector<fs::DirectoryEntry>> entries(std::string_view path, bool follow_link) override {
    return below_->entries(path, follow_link);
  }
  fs::SourceResult<fs::Stamp> status(std::string_view path, bool follow_link) override {
    return below_->status(path, follow_link);
  }

 protected:
  FileSource& below() { return *below_; }

 private:
  FileSource* below_;
};

/// Unsaved editor buffers over another source, by normal path: a file with a buffer reads as the buffer
/// (whether or not it exists below) and its stamp carries the buffer's revision; every other file is
/// read from below. A buffer of a file that is not below is there as a regular file when its directory
/// is, and is listed in that directory, as the file would be once the buffer is saved. Nothing is ever
/// written below.
class Overlay final : public FilesOver {
 public:
  explicit Overlay(FileSource& below) : FilesOver(below) {}

  /// Replaces the bytes of `path` by `bytes`, until cleared.
  void set(std::string_view path, std::string bytes);
  /// Gives `path` its bytes from below again. False when it had no buffer.
  bool clear(std::string_view path);
  bool empty() const { return buffers_.empty(); }
  bool has_buffer(std::string_view path) const { return find(normal_path(path)) != nullptr; }
  /// Whether a buffer of `path` would stand for a file that is not below, in a directory that is: a
  /// file the walks and listings find only while the buffer is there.
  bool stands_for_new_file(std::string_view path) { return unsaved_new_file(normal_path(path)); }

  Status read(const std::string& path, std::string& out, std::optional<FileStamp>& stamp) override;
  std::optional<FileStamp> stamp(const std::string& path) override;
  int open_error(const std::string& path) override;
  fs::SourceResult<std::vector<fs::DirectoryEntry>> entries(std::string_view path, bool follow_link) override;
  fs::SourceResult<fs::Stamp> status(std::string_view path, bool follow_link) override;

 private:
  struct Buffer {
    std::string bytes;
    std::uint64_t revision = 0;
  };
  const Buffer* find(const std::string& path) const;
  std::optional<FileStamp> buffer_stamp(const std::string& path, const Buffer& buffer);
  // Whether the buffer of the normal path `path` stands for a file that is not below, in a directory that is.
  bool unsaved_new_file(const std::string& path);

  std::unordered_map<std::string, Buffer> buffers_;
  std::uint64_t next_revision_ = 1;
};

}  // namespace tarnel::site
