#pragma once
// Converts one value to the shape that reads it. A conversion may move parts out of the value.

#include <span>

#include "tarnel/result.h"
#include "vkd/document.h"
#include "vkd/map_reader.h"

namespace vkd {

/// Fails with "AST cannot be empty." for a list without entries.
tarnel::Status require_entries(std::span<const VkdEntry> entries);

tarnel::Result<std::string> decode_string(VkdValue& value);
tarnel::Result<VkdStringList> decode_string_list(VkdValue& value);
tarnel::Result<VkdStringMap> decode_string_map(VkdValue& value);
tarnel::Result<VkdStringMapList> decode_string_map_list(VkdValue& value);

/// Checks what skipping a value checks: that no section inside it, at any depth, is empty.
tarnel::Status check_skipped(const VkdValue& value);

}  // namespace vkd
