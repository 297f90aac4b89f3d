/*
 * Walks a section's entries in order as keys and values, and hands each value out in the type the
 * caller asks for. read_key moves past comments to the next key and marks its value as pending;
 * the next read or skip takes that mark and converts or checks the value, so calls are meant to
 * alternate.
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
  // Replaces a value that is still pending, which then goes unconverted and unchecked.
  pending_ = next_;
  return std::move(entries_[next_++].key);
}

// Clears the mark before the value is converted, so a second read for the same key gets null and
// fails, even if the first conversion failed.
VkdValue* VkdMapReader::take_pending() {
  if (!pending_) return nullptr;
  VkdValue* value = &entries_[*pending_].value;
  pending_.reset();
  return value;
}

// Values are converted where they lie; the reader never looks back at a value once taken.
tarnel::Result<std::string> VkdMapReader::read_string() {
  VkdValue* value = take_pending();
  if (!value) return tarnel::fail(std::string(kNoPendingValue));
  return decode_string(*value);
}

tarnel::Result<VkdStringList> VkdMapReader::read_string_list() {
  VkdValue* value = take_pending();
  if (!value) return tarnel::fail(std::string(kNoPendingValue));
  return decode_string_list(*value);
}

tarnel::Result<VkdStringMap> VkdMapReader::read_string_map() {
  VkdValue* value = take_pending();
  if (!value) return tarnel::fail(std::string(kNoPendingValue));
  return decode_string_map(*value);
}

tarnel::Result<VkdStringMapList> VkdMapReader::read_string_map_list() {
  VkdValue* value = take_pending();
  if (!value) return tarnel::fail(std::string(kNoPendingValue));
  return decode_string_map_list(*value);
}

tarnel::Status VkdMapReader::skip_value() {
  VkdValue* value = take_pending();
  if (!value) return tarnel::fail(std::string(kNoPendingValue));
  return check_skipped(*value);
}

}  // namespace vkd
