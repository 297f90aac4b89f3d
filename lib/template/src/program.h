#pragma once
// A compiled template: a flat list of instructions with jumps in place of a tree. Nested blocks
// become forward and backward jumps, so compiling, running and destroying a template never
// recurses, however deep its blocks nest.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace tarnel::templates {

/// Templates are limited to this many bytes, so that offsets into them fit in 32 bits and a
/// compiled template stays compact (about 40 bytes per instruction).
inline constexpr std::size_t kMaxTemplateSize = std::numeric_limits<std::uint32_t>::max() - 1;

/// A range of bytes in the template source.
struct Slice {
  Slice() = default;
  Slice(std::size_t at, std::size_t size)
      : offset(static_cast<std::uint32_t>(at)), length(static_cast<std::uint32_t>(size)) {}
  std::string_view in(std::string_view text) const { return text.substr(offset, length); }

  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

enum class Keyword : std::uint8_t { None, Index, First, Last, Root };

/// Marks a step that is no array index. Indexes from this value up are stored as kNotIndex too:
/// no array has that many elements, so such a step could only ever be found as an object key.
inline constexpr std::uint32_t kNotIndex = std::numeric_limits<std::uint32_t>::max();

/// One "."-separated part of a path; digits that read as an unsigned number are also an index.
struct Step {
  Slice text;
  std::uint32_t index = kNotIndex;
};

/// Marks a path whose first step no enclosing for/with name takes: it is looked up in the context.
inline constexpr std::uint32_t kInContext = std::numeric_limits<std::uint32_t>::max();
/// Marks an instruction outside of every "for".
inline constexpr std::uint32_t kNoLoop = std::numeric_limits<std::uint32_t>::max();

/// The steps of a path lie one after the other in the text, so the path's own text is the range
/// from its first step to its last and need not be stored.
struct Path {
  std::uint32_t first_step = 0;  // into Program::steps
  std::uint32_t step_count = 0;
  // The scope slot that answers the first step. Scopes belong to the lexically enclosing for/with
  // blocks, so which one answers is known when compiling.
  std::uint32_t scope = kInContext;
  Keyword keyword = Keyword::None;
};

enum class Formatter : std::uint8_t { Default, Unescaped, Unknown };

enum class Op : std::uint8_t {
  Text,       // append `text` of the source
  Print,      // append the value at `path` through `formatter` (named by `text`)
  Branch,     // continue at `target` unless the condition at `path` holds (`negate` flips it)
  Jump,       // continue at `target`
  ForBegin,   // bind scope `slot` to the first element of the array at `path`, or skip to `target`
  ForNext,    // bind scope `slot` to the next element and go back to `target`, or fall through
  WithBegin,  // bind scope `slot` to the value at `path`
  Call,       // render the template named `text` with the value at `path` as its context
};

struct Instruction {
  Op op = Op::Text;
  bool negate = false;
  Formatter formatter = Formatter::Default;
  Slice text;
  Path path;
  // The scope slot a for/with binds; for a Print or Branch, the slot of the innermost enclosing "for".
  std::uint32_t slot = kNoLoop;
  std::uint32_t target = 0;
};

struct Program {
  std::string source;  // the template text: literal output, names, and places of failures
  std::vector<Step> steps;
  std::vector<Instruction> code;
  std::size_t slot_count = 0;  // the deepest nesting of for/with blocks

  /// The whole text of a path, as written.
  std::string_view text_of(const Path& path) const {
    const Slice first = steps[path.first_step].text;
    const Slice last = steps[path.first_step + path.step_count - 1].text;
    return std::string_view(source).substr(first.offset, last.offset + last.length - first.offset);
  }
};

}  // namespace tarnel::templates
