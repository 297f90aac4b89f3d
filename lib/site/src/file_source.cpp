/*
 * Answers questions about files, either from the disk or from a source below with unsaved buffers
 * laid over it. `DiskFiles` asks the system directly, while `Overlay` asks the source below and
 * steps in where a buffer is set for the path. Buffers are keyed by normal path, so a look-up
 * normalises its path first. Contents and stamps come from the buffer whenever there is one, but
 * `status` and `entries` add only files that are missing below and whose folder exists there.
 */
#include "tarnel/site/file_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "tarnel/descriptor.h"
#include "tarnel/file.h"
#include "tarnel/path.h"
#include "tarnel/utf8.h"

namespace tarnel::site {
namespace {

class DiskFiles final : public FileSource {
 public:
  Status read(const std::string& path, std::string& out, std::optional<FileStamp>& stamp) override {
    struct stat opened {};
    struct stat link {};
    // Cleared first, so a file that could not be opened leaves no stamp of an earlier read behind.
    stamp.reset();
    auto read = read_text_file_into(path, out, &opened, &link);
    // An open file has a status (`opened` stays zero only if fstat failed, which no check can match).
    if (read || opened.st_ino != 0) stamp = link.st_ino != 0 ? stamp_from(opened, link) : stamp_from(opened);
    return read;
  }
  std::optional<FileStamp> stamp(const std::string& path) override { return stamp_of(path); }
  int open_error(const std::string& path) override {
    const auto text = c_path(path);
    if (!text) return ENOENT;
    // The file is opened but not read; the descriptor closes itself on return, and the answer is 0
    // or the errno of the open.
    const FileDescriptor readable(::open(text->c_str(), O_RDONLY | O_CLOEXEC));
    return readable.valid() ? 0 : errno;
  }
  int write_error(const std::string& directory) override {
    const auto text = c_path(directory);
    if (!text) return ENOENT;
    // Creating an entry in a directory needs both write and search permission on it.
    return ::access(text->c_str(), W_OK | X_OK) == 0 ? 0 : errno;
  }
  fs::SourceResult<std::vector<fs::DirectoryEntry>> entries(std::string_view path, bool follow_link) override {
    return fs::disk_tree().entries(path, follow_link);
  }
  fs::SourceResult<fs::Stamp> status(std::string_view path, bool follow_link) override {
    return fs::disk_tree().status(path, follow_link);
  }
};

std::string parent_of(const std::string& normal) {
  const auto parent = parent_path(normal);
  // A bare name such as "a.epellum" gives ".", the form `normal_path` has for the current
  // directory; `Overlay::entries` compares the two.
  return parent && !parent->empty() ? std::string(*parent) : std::string(".");
}

}  // namespace

// A link's stamp joins its target's status with the link's own inode and change time, so replacing
// the link shows in the stamp. A dangling link gives nothing, as its target has no status.
std::optional<FileStamp> FileSource::stamp(const std::string& path) {
  // Most paths are no links: one question tells, and gives the stamp.
  const auto own = status(path, false);
  if (!own) return std::nullopt;
  if (!S_ISLNK(own->mode)) return FileStamp{*own};
  const auto target = status(path, true);
  if (!target) return std::nullopt;
  return FileStamp{*target, own->inode,
                   static_cast<std::int64_t>(own->changed.tv_sec) * 1000000000 + own->changed.tv_nsec};
}

bool FileSource::is_file(std::string_view path) {
  const auto found = status(path, true);
  return found && S_ISREG(found->mode);
}

bool FileSource::is_directory(std::string_view path) {
  const auto found = status(path, true);
  return found && S_ISDIR(found->mode);
}

FileSource& disk_files() {
  static DiskFiles disk;
  return disk;
}

// Each call draws a new revision, even for the same bytes, and the revision goes into the file's
// stamp, so setting a buffer again counts as a change.
void Overlay::set(std::string_view path, std::string bytes) {
  buffers_.insert_or_assign(normal_path(path), Buffer{std::move(bytes), next_revision_++});
}

bool Overlay::clear(std::string_view path) { return buffers_.erase(normal_path(path)) > 0; }

const Overlay::Buffer* Overlay::find(const std::string& path) const {
  if (buffers_.empty()) return nullptr;
  const auto found = buffers_.find(normal_path(path));
  return found == buffers_.end() ? nullptr : &found->second;
}

// Apart from size and revision the stamp is the one below, so saving the file under its buffer
// changes it too. A file missing below starts from an empty stamp.
std::optional<FileStamp> Overlay::buffer_stamp(const std::string& path, const Buffer& buffer) {
  FileStamp stamp = below().stamp(path).value_or(FileStamp{});
  stamp.file.size = static_cast<off_t>(buffer.bytes.size());
  stamp.buffer = buffer.revision;
  return stamp;
}

// The path is asked about without following a link, so a dangling link counts as there, not as a
// new file. Only ENOENT will do: after another error, such as EACCES, it is not known whether the
// file exists.
bool Overlay::unsaved_new_file(const std::string& path) {
  const auto own = below().status(path, false);
  return !own && own.error().error_number == ENOENT && below().is_directory(parent_of(path));
}

Status Overlay::read(const std::string& path, std::string& out, std::optional<FileStamp>& stamp) {
  const Buffer* buffer = find(path);
  if (buffer == nullptr) return below().read(path, out, stamp);
  // Set before the bytes are checked, so a buffer that is not UTF-8 fails with a stamp, and the
  // failed read can be kept under it.
  stamp = buffer_stamp(path, *buffer);
  out = buffer->bytes;
  if (!utf8::is_valid(out)) return fail("stream did not contain valid UTF-8");
  return {};
}

std::optional<FileStamp> Overlay::stamp(const std::string& path) {
  const Buffer* buffer = find(path);
  if (buffer == nullptr) return below().stamp(path);
  return buffer_stamp(path, *buffer);
}

int Overlay::open_error(const std::string& path) { return find(path) != nullptr ? 0 : below().open_error(path); }

fs::SourceResult<fs::Stamp> Overlay::status(std::string_view path, bool follow_link) {
  auto found_below = below().status(path, follow_link);
  // A file that exists below keeps its status from there, size included, even under a buffer; the
  // buffer's size shows in `stamp`.
  if (found_below || buffers_.empty() || found_below.error().error_number != ENOENT) return found_below;
  const std::string normal = normal_path(path);
  const auto found = buffers_.find(normal);
  if (found == buffers_.end() || !unsaved_new_file(normal)) return found_below;
  fs::Stamp stamp;
  stamp.mode = S_IFREG | 0644;
  stamp.size = static_cast<off_t>(found->second.bytes.size());
  return stamp;
}

fs::SourceResult<std::vector<fs::DirectoryEntry>> Overlay::entries(std::string_view path, bool follow_link) {
  auto listed = below().entries(path, follow_link);
  if (!listed || buffers_.empty()) return listed;
  const std::string directory = normal_path(path);
  std::vector<fs::DirectoryEntry> unsaved;
  for (const auto& [file, buffer] : buffers_) {
    const auto name = file_name(file);
    if (!name || parent_of(file) != directory) continue;
    const auto same = [&name](const fs::DirectoryEntry& entry) { return entry.name == *name; };
    if (std::none_of(listed->begin(), listed->end(), same) && unsaved_new_file(file)) {
      unsaved.push_back(fs::DirectoryEntry{std::string(*name), fs::EntryType::File});
    }
  }
  // After what is below, in one order whatever the order of the buffers.
  std::sort(unsaved.begin(), unsaved.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  listed->insert(listed->end(), std::make_move_iterator(unsaved.begin()), std::make_move_iterator(unsaved.end()));
  return listed;
}

}  // namespace tarnel::site
