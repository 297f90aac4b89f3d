#pragma once
// The VKD configuration language: text to tokens to a document to typed records.
// Every failure is a message text; callers that report it as a VKD error use vkd_error_text.

#include <span>
#include <string>
#include <string_view>

#include "tarnel/result.h"
#include "vkd/document.h"
#include "vkd/map_reader.h"
#include "vkd/record.h"

namespace vkd {

/// Lexes and parses `text` and opens a reader over the document's top-level entries, or returns
/// the message of the first stage that failed.
tarnel::Result<VkdMapReader> read_vkd(std::string_view text);

/// read_vkd followed by read_record.
tarnel::Result<VkdRecord> read_vkd_record(std::string_view text,
                                          std::span<const VkdFieldSpec> fields);

/// "VKD error: " followed by the message in its quoted form.
std::string vkd_error_text(std::string_view message);

}  // namespace vkd
