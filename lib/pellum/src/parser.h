#pragma once
// The parser: a line-oriented recursive-descent grammar over a PellumTokenStream. Spans (bold,
// italic, list items) nest without limit, so they are kept on an explicit stack of open spans
// instead of the call stack; what is read is reported to a sink as it goes, so no tree is built.

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include <string_view>

#include "pellum/pellum.h"
#include "sink.h"
#include "tarnel/result.h"
#include "token_stream.h"

namespace pellum {

class PellumParser {
 public:
  PellumParser(PellumTokenStream& stream, PellumSink& sink) : stream_(stream), sink_(sink) {
    open_spans_.reserve(8);  // deeper than prose nests, so the stack is allocated once
  }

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
  void open_span(PellumSpanKind kind);
  void close_span();

  tarnel::Status parse_text();
  tarnel::Status parse_code();
  tarnel::Status parse_image();
  tarnel::Status parse_link();
  /// Expects each kind of `form` in turn and keeps the UserString tokens met on the way.
  tarnel::Status expect_form(std::span<const PellumTokenKind> form, std::array<PellumTokenView, 3>& parts);

  PellumTokenStream& stream_;
  PellumSink& sink_;
  std::vector<PellumSpanKind> open_spans_;
};

/// Lexes and parses a body, reporting to `sink`; fails on the empty body before anything else.
tarnel::Status parse_body(std::string_view body, PellumSink& sink);

}  // namespace pellum
