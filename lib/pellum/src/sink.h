#pragma once
// What the parser reports as it reads: statements and inline elements in source order, spans as
// an open and a matching close. The HTML writer receives them; tests receive them as a dump.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pellum {

/// A block-level item. A Comment holds nothing; `level` is used by a Heading only (at least 1, no
/// upper bound).
enum class PellumStatementKind : std::uint8_t { Comment, Paragraph, List, Heading };

/// The inline elements that hold others: they are reported as an open and a matching close.
enum class PellumSpanKind : std::uint8_t { ListItem, Bold, Italic };

class PellumSink {
 public:
  virtual ~PellumSink() = default;

  virtual void begin_statement(PellumStatementKind kind, std::size_t level) = 0;
  virtual void end_statement() = 0;

  virtual void text(std::string_view text) = 0;
  virtual void code(std::string_view text) = 0;
  virtual void image(std::string_view alt, std::string_view url) = 0;
  virtual void link(std::string_view alt, std::string_view text, std::string_view url) = 0;

  /// Every open is followed, after its children, by a close of the same kind.
  virtual void open_span(PellumSpanKind kind) = 0;
  virtual void close_span(PellumSpanKind kind) = 0;
};

}  // namespace pellum
