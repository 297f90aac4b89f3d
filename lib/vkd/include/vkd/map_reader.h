#pragma once
// Reads the entries of a document or of one section key by key, converting each value to the
// shape that a record field asks for.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "tarnel/result.h"
#include "tarnel/text_map.h"
#include "vkd/document.h"

namespace vkd {

/// A map from key to text, sorted by key (the order of the keys in the text is not kept).
using VkdStringMap = tarnel::TextMap;
using VkdStringList = std::vector<std::string>;
using VkdStringMapList = std::vector<VkdStringMap>;

/// Owns one list of entries and hands out its keys in order, never looking back. A key's value
/// waits in a pending slot until one of the value operations takes it.
class VkdMapReader {
 public:
  /// The key of the next entry that is not a comment, whose value becomes the pending one (an
  /// unread pending value is dropped). Nothing when no keyed entry is left.
  std::optional<std::string> read_key();

  /// The value operations take the pending value out of the slot; with the slot empty they fail
  /// with "Value accessed without key". A value of another shape fails with
  /// "invalid type: DESCRIPTION, expected a string" (or "a sequence", "a map"); a section without
  /// entries fails with "AST cannot be empty." as soon as it is opened.
  tarnel::Result<std::string> read_string();
  tarnel::Result<VkdStringList> read_string_list();
  /// A section's keys and texts; a repeated key keeps its last value.
  tarnel::Result<VkdStringMap> read_string_map();
  tarnel::Result<VkdStringMapList> read_string_map_list();
  /// Drops the value unread. Fails only on the empty slot and on an empty section at any depth.
  tarnel::Status skip_value();

 private:
  friend tarnel::Result<VkdMapReader> open_map(VkdSection entries);
  explicit VkdMapReader(VkdSection entries) : entries_(std::move(entries)) {}

  // The pending value, which the caller takes; null when the slot is empty.
  VkdValue* take_pending();

  VkdSection entries_;
  std::size_t next_ = 0;
  std::optional<std::size_t> pending_;  // the entry whose value waits to be read
};

/// A reader over `entries`; fails with "AST cannot be empty." when there are none (a list of
/// comments only is not empty: it opens and yields no key).
tarnel::Result<VkdMapReader> open_map(VkdSection entries);

}  // namespace vkd
