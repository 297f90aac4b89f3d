/*
 * Recognises statements by their first token and reports them to the sink while reading. The
 * statement loop hands over to a list, heading or paragraph method, and these read their content
 * one inline element at a time. An inline element is either a leaf, consumed whole, or a span,
 * which is pushed on the stack of open spans and filled by a loop, not by recursion. Reports go
 * out before the rest of the input is known to be valid, so after a failure the sink may hold a
 * statement or spans that were never closed.
 */
#include "parser.h"

#include <string>
#include <string_view>

namespace pellum {
namespace {

using Kind = PellumTokenKind;

// The two UserString entries are the alt text and the URL, in that order. Both are required: an
// empty pair of square brackets yields no UserString and fails the match.
constexpr Kind kImageForm[] = {
    Kind::CloseAngle, Kind::OpenBracket, Kind::ImageMarker, Kind::OpenSquare,   Kind::UserString, Kind::CloseSquare,
    Kind::OpenSquare, Kind::UserString,  Kind::CloseSquare, Kind::CloseBracket, Kind::OpenAngle,
};

// Three UserString entries here: alt text, link text, URL. parse_link relies on this order.
constexpr Kind kLinkForm[] = {
    Kind::CloseAngle,  Kind::OpenBracket, Kind::LinkMarker,   Kind::OpenSquare,  Kind::UserString,
    Kind::CloseSquare, Kind::OpenSquare,  Kind::UserString,   Kind::CloseSquare, Kind::OpenSquare,
    Kind::UserString,  Kind::CloseSquare, Kind::CloseBracket, Kind::OpenAngle,
};

/// The token that closes a span of this kind.
Kind closer_of(PellumSpanKind span) {
  switch (span) {
    case PellumSpanKind::Bold: return Kind::BoldText;
    case PellumSpanKind::Italic: return Kind::ItalicText;
    case PellumSpanKind::ListItem: break;
  }
  // A list item has no marker of its own at its end; the line break closes it.
  return Kind::NewLine;
}

tarnel::Status fail_with(std::string_view message) { return tarnel::fail(std::string(message)); }

}  // namespace

tarnel::Status PellumParser::parse_statements() {
  if (stream_.at_end()) return fail_with("Token stream cannot be empty.");
  while (!stream_.at_end()) {
    tarnel::Status status;
    switch (stream_.current_kind()) {
      // Blank lines between statements are dropped, so a body of line breaks alone succeeds with
      // nothing reported.
      case Kind::NewLine: stream_.advance(); break;
      case Kind::UserComment:
        stream_.advance();
        sink_.begin_statement(PellumStatementKind::Comment, 0);
        sink_.end_statement();
        break;
      case Kind::Squiggly: status = parse_list(); break;
      case Kind::HeadingMarker: status = parse_heading(); break;
      // Also takes tokens that cannot start an inline element, such as ")"; those fail in
      // start_inline. The kinds at which a paragraph stops are handled by the cases above, so this
      // branch consumes a token or fails, and the loop cannot stall.
      default: status = parse_paragraph(); break;
    }
    if (!status) return status;
  }
  return {};
}

tarnel::Status PellumParser::parse_list() {
  sink_.begin_statement(PellumStatementKind::List, 0);
  // Each item consumes its own line break, so "~a", "~b" on adjacent lines form one list, while a
  // blank line between them leaves a NewLine here and ends it.
  while (!stream_.at_end() && stream_.current_kind() == Kind::Squiggly) {
    if (auto status = parse_list_item(); !status) return status;
  }
  sink_.end_statement();
  return {};
}

tarnel::Status PellumParser::parse_heading() {
  std::size_t level = 0;
  // The markers are counted before anything is reported because the sink needs the level up front:
  // "<3<3Title" is a heading of level 2.
  while (!stream_.at_end() && stream_.current_kind() == Kind::HeadingMarker) {
    ++level;
    stream_.advance();
  }
  sink_.begin_statement(PellumStatementKind::Heading, level);
  while (!stream_.at_end()) {
    // Seen only between inline elements. A line break inside an open bold or italic span reaches
    // start_inline instead and fails there.
    if (stream_.current_kind() == Kind::NewLine) {
      stream_.advance();
      break;
    }
    if (auto status = parse_inline(); !status) return status;
  }
  sink_.end_statement();
  return {};
}

tarnel::Status PellumParser::parse_paragraph() {
  sink_.begin_statement(PellumStatementKind::Paragraph, 0);
  while (!stream_.at_end()) {
    const Kind kind = stream_.current_kind();
    if (kind == Kind::NewLine) {
      stream_.advance();
      break;
    }
    // These start statements of their own; the statement loop takes them from here.
    if (kind == Kind::Squiggly || kind == Kind::UserComment || kind == Kind::HeadingMarker) break;
    if (auto status = parse_inline(); !status) return status;
  }
  sink_.end_statement();
  return {};
}

tarnel::Status PellumParser::parse_inline() {
  // Taken before start_inline, which may push a span. A leaf leaves the stack at this depth, so
  // finish_spans then returns at once.
  const std::size_t depth = open_spans_.size();
  if (auto status = start_inline(); !status) return status;
  return finish_spans(depth);
}

tarnel::Status PellumParser::parse_list_item() {
  const std::size_t depth = open_spans_.size();
  if (auto squiggly = stream_.expect(Kind::Squiggly); !squiggly) return squiggly.take_failure();
  open_span(PellumSpanKind::ListItem);
  return finish_spans(depth);
}

// Reads a leaf whole; a span is only opened here and filled by finish_spans.
tarnel::Status PellumParser::start_inline() {
  if (stream_.at_end()) return fail_with(kEndOfTokensMessage);
  switch (stream_.current_kind()) {
    case Kind::UserString: return parse_text();
    case Kind::OpenAngle: return parse_code();
    case Kind::CloseAngle: return parse_linked_item();
    case Kind::BoldText:
      stream_.advance();
      open_span(PellumSpanKind::Bold);
      return {};
    case Kind::ItalicText:
      stream_.advance();
      open_span(PellumSpanKind::Italic);
      return {};
    case Kind::Squiggly:
      stream_.advance();
      open_span(PellumSpanKind::ListItem);
      return {};
    // The offending token is not consumed, so stop_offset can still point at its start.
    default: return fail_with("Expected an inline element.");
  }
}

// Fills and closes the spans opened above `depth`. Only the innermost span's own delimiter closes
// it (a line break for a list item); the end of the tokens closes every span.
tarnel::Status PellumParser::finish_spans(std::size_t depth) {
  while (open_spans_.size() > depth) {
    // One span is closed per pass, innermost first, so "_a" without a closing marker is still
    // valid bold text.
    if (stream_.at_end()) {
      close_span();
      continue;
    }
    // Tested before start_inline, so a marker matching the innermost span closes it and any other
    // marker nests. In "_*_" the last "_" opens a second bold span inside the italic one, since
    // the first bold is not innermost.
    if (stream_.current_kind() == closer_of(open_spans_.back())) {
      stream_.advance();
      close_span();
      continue;
    }
    if (auto status = start_inline(); !status) return status;
  }
  return {};
}

void PellumParser::open_span(PellumSpanKind kind) {
  open_spans_.push_back(kind);
  sink_.open_span(kind);
}

void PellumParser::close_span() {
  // Needs a non-empty stack, which finish_spans ensures by looping only above its depth. The kind
  // is reported before the pop removes it.
  sink_.close_span(open_spans_.back());
  open_spans_.pop_back();
}

// Only reached on a UserString, so the token is taken without a check of its kind.
tarnel::Status PellumParser::parse_text() {
  // Copied, because advance may overwrite the token that current() refers to.
  const PellumTokenView token = stream_.current();
  stream_.advance();
  // The lexer gives every UserString a text, but a token list may hold one without it.
  if (!token.has_text) return fail_with("Expected link text.");
  sink_.text(token.text);
  return {};
}

tarnel::Status PellumParser::parse_code() {
  PellumTokenView open, code, close;
  // A refused accept leaves the token in place, so expect meets the same one and words the
  // failure. Code is exactly one text run: "<a_b>" fails at the "_".
  if (!stream_.accept(Kind::OpenAngle, open)) return stream_.expect(Kind::OpenAngle).take_failure();
  if (!stream_.accept(Kind::UserString, code)) return stream_.expect(Kind::UserString).take_failure();
  if (!stream_.accept(Kind::CloseAngle, close)) return stream_.expect(Kind::CloseAngle).take_failure();
  if (!code.has_text) return fail_with("Expected code.");
  sink_.code(code.text);
  return {};
}

tarnel::Status PellumParser::parse_linked_item() {
  PellumTokenKind kinds[3];
  // Only looks ahead; the form is matched again from its first token later. All three kinds are
  // fetched before any is compared, so a body ending after ">a" reports the end of the tokens, not
  // a missing linked item.
  for (std::size_t offset = 0; offset < 3; ++offset) {
    if (!stream_.peek_kind(offset, kinds[offset])) return stream_.peek(offset).take_failure();
  }
  if (kinds[0] == Kind::CloseAngle && kinds[1] == Kind::OpenBracket) {
    if (kinds[2] == Kind::ImageMarker) return parse_image();
    if (kinds[2] == Kind::LinkMarker) return parse_link();
  }
  return fail_with("Expected a linked item.");
}

tarnel::Status PellumParser::parse_image() {
  std::array<PellumTokenView, 3> parts;
  if (auto status = expect_form(kImageForm, parts); !status) return status;
  const PellumTokenView& alt = parts[0];
  const PellumTokenView& url = parts[1];
  if (!alt.has_text) return fail_with("Expected \"alt\" text.");
  if (!url.has_text) return fail_with("Expected a URL.");
  sink_.image(alt.text, url.text);
  return {};
}

tarnel::Status PellumParser::parse_link() {
  std::array<PellumTokenView, 3> parts;
  if (auto status = expect_form(kLinkForm, parts); !status) return status;
  const PellumTokenView& alt = parts[0];
  const PellumTokenView& text = parts[1];
  const PellumTokenView& url = parts[2];
  if (!alt.has_text) return fail_with("Expected \"alt\" text.");
  if (!text.has_text) return fail_with("Expected link text.");
  if (!url.has_text) return fail_with("Expected a URL.");
  sink_.link(alt.text, text.text, url.text);
  return {};
}

tarnel::Status PellumParser::expect_form(std::span<const PellumTokenKind> form,
                                               std::array<PellumTokenView, 3>& parts) {
  std::size_t part = 0;
  for (const PellumTokenKind kind : form) {
    PellumTokenView token;
    if (!stream_.accept(kind, token)) return stream_.expect(kind).take_failure();
    // The kept views point into the source text, not into the stream, so they stay usable as the
    // stream moves on.
    if (kind == Kind::UserString && part < parts.size()) parts[part++] = token;
  }
  return {};
}

tarnel::Status parse_body(std::string_view body, PellumSink& sink) {
  // Checked here so that an empty body gets its own message instead of the one for an empty token
  // list.
  if (body.empty()) return fail_with(kEmptyBodyMessage);
  PellumTokenStream stream(body);
  return PellumParser(stream, sink).parse_statements();
}

}  // namespace pellum
