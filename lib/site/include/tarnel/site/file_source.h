#pragma once
// Where the engine gets the bytes of the project's files and their stamps: one interface, so that the
// rest of the engine never asks whether they come from the disk or from an editor's unsaved buffer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "tarnel/result.h"
#include "tarnel/site/file_stamp.h"

namespace tarnel::site {

class FileSource {
 public:
  virtual ~FileSource() = default;
  /// Reads the whole file as UTF-8 text into `out`. `stamp` receives the file's stamp as it was opened,
  /// or nothing when it could not be opened. Fails with the system's text, as read_text_file does.
  virtual Status read(const std::string& path, std::string& out, std::optional<FileStamp>& stamp) = 0;
  /// The stamp of the file now, or nothing when its status cannot be read.
  virtual std::optional<FileStamp> stamp(const std::string& path) = 0;
};

/// The disk.
FileSource& disk_files();

/// Unsaved editor buffers over another source, by normal path: a file with a buffer reads as the buffer
/// (whether or not it exists below) and its stamp carries the buffer's revision; every other file is
/// read from below. Nothing is ever written below.
class Overlay final : public FileSource {
 public:
  explicit Overlay(FileSource& below) : below_(&below) {}

  /// Replaces the bytes of `path` by `bytes`, until cleared.
  void set(std::string_view path, std::string bytes);
  /// Gives `path` its bytes from below again. False when it had no buffer.
  bool clear(std::string_view path);
  bool empty() const { return buffers_.empty(); }

  Status read(const std::string& path, std::string& out, std::optional<FileStamp>& stamp) override;
  std::optional<FileStamp> stamp(const std::string& path) override;

 private:
  struct Buffer {
    std::string bytes;
    std::uint64_t revision = 0;
  };
  const Buffer* find(const std::string& path) const;
  std::optional<FileStamp> buffer_stamp(const std::string& path, const Buffer& buffer);

  FileSource* below_;
  std::unordered_map<std::string, Buffer> buffers_;
  std::uint64_t next_revision_ = 1;
};

}  // namespace tarnel::site
