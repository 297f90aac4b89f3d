#include "streamed_record.h"

#include <optional>
#include <string>

#include "parser.h"
#include "record_builder.h"

namespace vkd {
namespace {

// Reads a record from the statements of a text as the parser completes them, with the outcome
// of reading the whole document first and the record from it afterwards: a failure stays
// pending while the parse goes on, because a parse failure later in the text comes first.
//
// A field read as a string map, or as a list of them, takes its sections from the parser as they
// close, so none of them is ever built as a section.
class StreamedRecord final : public VkdStatementSink {
 public:
  explicit StreamedRecord(std::span<const VkdFieldSpec> fields) : builder_(fields) {}

  // Values after a failure, of skipped keys and of repeated fields are never read.
  bool drops_value(std::string_view key) override {
    if (failure_) return true;
    const auto index = builder_.field_of(key);
    return !index || builder_.has(*index);
  }

  bool takes_sections(std::string_view key, bool is_array) override {
    if (failure_) return false;
    const auto index = builder_.field_of(key);
    if (!index || builder_.has(*index)) return false;
    const VkdShape wanted = is_array ? VkdShape::StringMapList : VkdShape::StringMap;
    if (builder_.shape(*index) != wanted) return false;
    taking_ = index;
    taking_list_ = is_array;
    maps_.clear();
    map_failure_.reset();
    return true;
  }

  // Decodes each section as it closes, as decoding the finished value would, up to its first
  // failure.
  void take_section(std::span<VkdEntry> entries) override {
    if (map_failure_) return;
    auto map = decode_entries_as_map(entries);
    if (!map) {
      map_failure_ = std::move(map.error());
      return;
    }
    if (taking_list_) {
      maps_.push_back(std::move(*map));
    } else {
      map_ = std::move(*map);
    }
  }

  void statement(VkdEntry& entry) override {
    ++statements_;
    if (failure_ || entry.kind() == VkdEntryKind::Comment) return;
    if (auto read = read_statement(entry); !read) failure_ = std::move(read.error());
  }

  tarnel::Result<VkdRecord> finish() {
    if (statements_ == 0) return require_entries(std::span<const VkdEntry>()).take_failure();
    if (failure_) return tarnel::fail(std::move(*failure_));
    return builder_.finish();
  }

 private:
  tarnel::Status read_statement(VkdEntry& entry) {
    const auto index = builder_.field_of(entry.key);
    if (!index) return check_skipped(entry.value);
    if (builder_.has(*index)) return builder_.duplicate(*index);
    if (taking_ != index) return decode_field(builder_, *index, entry.value);
    taking_.reset();
    if (map_failure_) return tarnel::fail(std::move(*map_failure_));
    if (!taking_list_) return builder_.store(*index, tarnel::Result<VkdStringMap>(std::move(map_)));
    return builder_.store(*index, tarnel::Result<VkdStringMapList>(std::move(maps_)));
  }

  VkdRecordBuilder builder_;
  std::size_t statements_ = 0;
  std::optional<std::string> failure_;  // the first failure, waiting for the parse to end
  std::optional<std::size_t> taking_;   // the field whose sections go to take_section
  bool taking_list_ = false;            // a list of maps rather than one
  VkdStringMap map_;
  VkdStringMapList maps_;
  std::optional<std::string> map_failure_;
};

}  // namespace

tarnel::Result<VkdRecord> read_record_from_statements(VkdTokenStream& stream,
                                                      std::span<const VkdFieldSpec> fields) {
  StreamedRecord record(fields);
  auto parsed = parse_statements(stream, record);
  if (auto lexed = stream.finish_lexing(); !lexed) return lexed.take_failure();
  if (!parsed) return parsed.take_failure();
  return record.finish();
}

}  // namespace vkd
