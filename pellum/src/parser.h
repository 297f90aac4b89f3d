#pragma once
// The parser: a line-oriented recursive-descent grammar over a PellumTokenStream. Spans (bold,
// italic, list items) nest without limit, so they are kept on an explicit stack of open spans
// instead of the call stack; what is read is reported to a sink as it goes.

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "html.h"
#include "pellum/pellum.h"
#include "tarnel/base/result.h"
#include "token_stream.h"
#include "tree_builder.h"

namespace pellum {

/// `Sink` is a final PellumSink; naming the concrete type lets its calls be inlined.
template <class Sink>
class PellumParser {
 public:
  PellumParser(PellumTokenStream& stream, Sink& sink) : stream_(stream), sink_(sink) {}

  /// Every statement up to the end of the tokens. Fails on an empty token list.
  tarnel::Status parse_statements();
  /// One inline element together with everything nested in it.
  tarnel::Status parse_inline();
  /// "~" and the inline elements after it, up to and including the line break.
  tarnel::Status parse_list_item();
  /// ">($[alt][url])<" or ">(%[alt][text][url])<".
  tarnel::Status parse_linked_item();

 private:
  tarnel::Status parse_list();
  tarnel::Status parse_heading();
  tarnel::Status parse_paragraph();

  tarnel::Status start_inline();
  tarnel::Status finish_spans(std::size_t depth);
  void open_span(PellumNodeKind kind);
  void close_span();

  tarnel::Status parse_text();
  tarnel::Status parse_code();
  tarnel::Status parse_image();
  tarnel::Status parse_link();
  /// Expects each kind of `form` in turn and keeps the UserString tokens met on the way.
  tarnel::Status expect_form(std::span<const PellumTokenKind> form, std::array<PellumTokenView, 3>& parts);

  PellumTokenStream& stream_;
  Sink& sink_;
  std::vector<PellumNodeKind> open_spans_;
};

extern template class PellumParser<PellumTreeBuilder>;
extern template class PellumParser<PellumHtmlWriter>;

/// The parse steps on their own, each giving the node it read.
tarnel::Result<PellumNode> parse_inline(PellumTokenStream& stream);
tarnel::Result<PellumNode> parse_list_item(PellumTokenStream& stream);
tarnel::Result<PellumNode> parse_linked_item(PellumTokenStream& stream);

}  // namespace pellum
