#pragma once
// What the parser reports as it reads: statements and inline elements in source order, spans as
// an open and a matching close. Building a tree and writing HTML are two receivers of the same
// reports, so the body-to-HTML chain needs no tree, and the tree renderer shares the HTML writer.

#include <cstddef>
#include <string_view>

#include "pellum/pellum.h"

namespace pellum {

class PellumSink {
 public:
  virtual ~PellumSink() = default;

  virtual void begin_statement(PellumStatementKind kind, std::size_t level) = 0;
  virtual void end_statement() = 0;

  virtual void text(std::string_view text) = 0;
  virtual void code(std::string_view text) = 0;
  virtual void image(std::string_view alt, std::string_view url) = 0;
  virtual void link(std::string_view alt, std::string_view text, std::string_view url) = 0;

  /// ListItem, Bold or Italic; every open is followed, after its children, by a close of the same kind.
  virtual void open_span(PellumNodeKind kind) = 0;
  virtual void close_span(PellumNodeKind kind) = 0;
};

}  // namespace pellum
