/*
 * Lets a tree walk read the real disk through the TreeSource interface, by passing each question
 * to the detail helpers and turning their failures into SourceFailure values. The error number is
 * kept beside the text, 0 meaning that the failure was found before a system call.
 */
#include "tarnel/fs/tree_source.h"

#include "directory_reader.h"
#include "system.h"

namespace tarnel::fs {
namespace {

Failure<SourceFailure> refused(const detail::SystemFailure& failure) {
  return {SourceFailure{failure.error_number, failure.text()}};
}

class DiskTree final : public TreeSource {
 public:
  SourceResult<std::vector<DirectoryEntry>> entries(std::string_view path, bool follow_link) override {
    auto read = detail::read_directory(path, follow_link);
    if (!read) return refused(read.error());
    return std::move(read).value();
  }
  SourceResult<Stamp> status(std::string_view path, bool follow_link) override {
    const auto status = detail::status_of(path, follow_link);
    if (!status) return refused(status.error());
    return stamp_of_status(*status);
  }
};

}  // namespace

// One object serves every caller, which works because DiskTree holds no state.
TreeSource& disk_tree() {
  static DiskTree disk;
  return disk;
}

EntryType type_of_mode(mode_t mode) { return detail::type_of_mode(mode); }

}  // namespace tarnel::fs
