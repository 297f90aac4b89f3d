#pragma once
// Reads a record straight from the statements of a text as the parser completes them.

#include <span>

#include "tarnel/base/result.h"
#include "token_stream.h"
#include "vkd/record.h"

namespace vkd {

/// read_vkd and then read_record on the reader, with the same outcome, without building the
/// document: lexer failures come first, then parse failures, then the record's own.
tarnel::Result<VkdRecord> read_record_from_statements(VkdTokenStream& stream,
                                                      std::span<const VkdFieldSpec> fields);

}  // namespace vkd
