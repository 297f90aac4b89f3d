#include "tarnel/site/file_source.h"

#include "tarnel/file.h"
#include "tarnel/utf8.h"

namespace tarnel::site {
namespace {

class DiskFiles final : public FileSource {
 public:
  Status read(const std::string& path, std::string& out, std::optional<FileStamp>& stamp) override {
    struct stat opened {};
    struct stat link {};
    stamp.reset();
    auto read = read_text_file_into(path, out, &opened, &link);
    // An open file has a status (`opened` stays zero only if fstat failed, which no check can match).
    if (read || opened.st_ino != 0) stamp = link.st_ino != 0 ? stamp_from(opened, link) : stamp_from(opened);
    return read;
  }
  std::optional<FileStamp> stamp(const std::string& path) override { return stamp_of(path); }
};

}  // namespace

FileSource& disk_files() {
  static DiskFiles disk;
  return disk;
}

void Overlay::set(std::string_view path, std::string bytes) {
  buffers_.insert_or_assign(normal_path(path), Buffer{std::move(bytes), next_revision_++});
}

bool Overlay::clear(std::string_view path) { return buffers_.erase(normal_path(path)) > 0; }

const Overlay::Buffer* Overlay::find(const std::string& path) const {
  if (buffers_.empty()) return nullptr;
  const auto found = buffers_.find(normal_path(path));
  return found == buffers_.end() ? nullptr : &found->second;
}

std::optional<FileStamp> Overlay::buffer_stamp(const std::string& path, const Buffer& buffer) {
  FileStamp stamp = below_->stamp(path).value_or(FileStamp{});
  stamp.file.size = static_cast<off_t>(buffer.bytes.size());
  stamp.buffer = buffer.revision;
  return stamp;
}

Status Overlay::read(const std::string& path, std::string& out, std::optional<FileStamp>& stamp) {
  const Buffer* buffer = find(path);
  if (buffer == nullptr) return below_->read(path, out, stamp);
  stamp = buffer_stamp(path, *buffer);
  out = buffer->bytes;
  if (!utf8::is_valid(out)) return fail("stream did not contain valid UTF-8");
  return {};
}

std::optional<FileStamp> Overlay::stamp(const std::string& path) {
  const Buffer* buffer = find(path);
  if (buffer == nullptr) return below_->stamp(path);
  return buffer_stamp(path, *buffer);
}

}  // namespace tarnel::site
