#pragma once
// Turns a token stream into a document. Sections nest without limit; the parser keeps the open
// ones on an explicit stack, so depth costs heap, never call stack.

#include <span>
#include <string_view>

#include "tarnel/base/result.h"
#include "token_stream.h"
#include "vkd/document.h"

namespace vkd {

/// Receives the top-level statements of a text one by one as the parser completes them, so that a
/// reader of records can decode each without a document being built. It may also take sections
/// straight from the parser's working list as they close, before any section is built for them.
class VkdStatementSink {
 public:
  /// Asked when a top-level statement opens a section (or, with `is_array`, a section array)
  /// under `key`: true when that section (or each element) is to go to take_section as it
  /// closes. The statement then holds an empty section (or section array) instead.
  virtual bool takes_sections(std::string_view key, bool is_array) = 0;
  /// The entries of a closed section that takes_sections asked for; they may be moved from.
  virtual void take_section(std::span<VkdEntry> entries) = 0;
  /// Asked when a top-level statement under `key` opens an array or a section (scalars are
  /// always built): true when the sink will not read the value, only check it as skipping a
  /// value does. The value is then checked without being built: the statement holds an empty
  /// section array instead, or an empty section when a section in it was empty.
  virtual bool drops_value(std::string_view key) = 0;
  /// A complete top-level statement; it may be moved from.
  virtual void statement(VkdEntry& entry) = 0;

 protected:
  ~VkdStatementSink() = default;
};

/// Every statement up to the end of the tokens, each handed to `sink` as soon as it is complete.
/// Stops at the first failure.
tarnel::Status parse_statements(VkdTokenStream& stream, VkdStatementSink& sink);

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
