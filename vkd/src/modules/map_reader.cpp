/*
 * Walks a section's entries as pairs of key and value. read_key passes over comments, hands out
 * the next key and marks its entry pending; one typed read or skip_value then uses up that mark. A
 * read with no mark, such as a second read after one key, fails with kNoPendingValue.
 */
#include "vkd/map_reader.h"

#include "deserialize.h"

namespace vkd {
namespace {

constexpr std::string_view kNoPendingValue = "Value accessed without key";

}  // namespace

tarnel::Result<VkdMapReader> open_map(VkdSection entries) {
  if (auto opened = require_entries(entries); !opened) return opened.take_failure();
  return VkdMapReader(std::move(entries));
}

std::optional<std::string> VkdMapReader::read_key() {
  while (next_ < entries_.size() && entries_[next_].kind() == VkdEntryKind::Comment) ++next_;
  if (next_ == entries_.size()) return std::nullopt;
  // The index is saved before next_ moves on, so the value is found behind the cursor: for the
  // entry at 0, pending_ is 0 and next_ becomes 1.
  pending_ = next_;
  return std::move(entries_[next_++].key);
}

tarnel::Result<VkdValue> VkdMapReader::take_pending() {
  if (!pending_) return tarnel::fail(std::string(kNoPendingValue));
  const std::size_t index = *pending_;
  // Cleared before any decoding, so a value that fails to decode cannot be read again.
  pending_.reset();
  return std::move(entries_[index].value);
}

tarnel::Result<std::string> VkdMapReader::read_string() {
  auto value = take_pending();
  if (!value) return value.take_failure();
  return decode_string(std::move(*value));
}

tarnel::Result<VkdStringList> VkdMapReader::read_string_list() {
  auto value = take_pending();
  if (!value) return value.take_failure();
  return decode_string_list(std::move(*value));
}

tarnel::Result<VkdStringMap> VkdMapReader::read_string_map() {
  auto value = take_pending();
  if (!value) return value.take_failure();
  return decode_string_map(std::move(*value));
}

tarnel::Result<VkdStringMapList> VkdMapReader::read_string_map_list() {
  auto value = take_pending();
  if (!value) return value.take_failure();
  return decode_string_map_list(std::move(*value));
}

tarnel::Status VkdMapReader::skip_value() {
  if (!pending_) return tarnel::fail(std::string(kNoPendingValue));
  const std::size_t index = *pending_;
  pending_.reset();
  return check_skipped(entries_[index].value);
}

}  // namespace vkd
