#pragma once
// Turns a token stream into a document. Sections nest without limit; the parser keeps the open
// ones on an explicit stack, so depth costs heap, never call stack.

#include <string_view>

#include "tarnel/result.h"
#include "token_stream.h"
#include "vkd/document.h"

namespace vkd {

/// Every statement up to the end of the tokens, comments included.
tarnel::Result<VkdDocument> parse_document(VkdTokenStream& stream);

/// One statement: a comment, or a key, ">~<" and a value (a nested section is parsed whole).
tarnel::Result<VkdEntry> parse_statement(VkdTokenStream& stream);

/// key ">~<" "|" statements "|" (or the end of the tokens).
tarnel::Result<VkdEntry> parse_section(VkdTokenStream& stream);

/// key ">~<" "[" and the elements that its first element's kind chooses.
tarnel::Result<VkdEntry> parse_array(VkdTokenStream& stream);

/// key ">~<" "[" comma-separated elements of one kind "]"; a comma may follow the last one.
tarnel::Result<VkdEntry> parse_boolean_array(VkdTokenStream& stream);
tarnel::Result<VkdEntry> parse_integer_array(VkdTokenStream& stream);
tarnel::Result<VkdEntry> parse_string_array(VkdTokenStream& stream);
tarnel::Result<VkdEntry> parse_float_array(VkdTokenStream& stream);

/// key ">~<" "[" sections, each between two bars, separated by commas "]".
tarnel::Result<VkdEntry> parse_section_array(VkdTokenStream& stream);

}  // namespace vkd
