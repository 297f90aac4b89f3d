/*
 * Turns the parser's reports into markup in a single pass, appending to a string the caller owns.
 * The call that ends a statement carries no arguments, so the kind and level given at its start
 * are remembered until then; there is room for one statement, so statements must not nest. Inline
 * spans need no such memory, because both of their calls name the kind. If a parse fails midway,
 * what was appended so far stays in the string.
 */
#pragma once
// The HTML of a body: one element per statement, back to back, with no line breaks or
// indentation. Texts go into element content and attribute values exactly as they are.

#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>

#include "sink.h"

namespace pellum {

/// Appends the HTML of everything reported to it onto one string.
class PellumHtmlWriter final : public PellumSink {
 public:
  explicit PellumHtmlWriter(std::string& out) : out_(out) {}

  /// How many statements were reported, comments included.
  std::size_t statement_count() const { return statement_count_; }

  void begin_statement(PellumStatementKind kind, std::size_t level) override {
    ++statement_count_;
    statement_ = kind;
    level_ = level;
    switch (kind) {
      // Adds no output but is already counted above, so a body holding only comments gives an
      // empty page instead of the kNoStatementsMessage failure.
      case PellumStatementKind::Comment: break;
      case PellumStatementKind::Paragraph: out_ += "<p>"; break;
      case PellumStatementKind::List: out_ += "<ul>"; break;
      case PellumStatementKind::Heading: append_heading_tag("<h"); break;
    }
  }

  void end_statement() override {
    switch (statement_) {
      case PellumStatementKind::Comment: break;
      case PellumStatementKind::Paragraph: out_ += "</p>"; break;
      case PellumStatementKind::List: out_ += "</ul>"; break;
      case PellumStatementKind::Heading: append_heading_tag("</h"); break;
    }
  }

  void text(std::string_view text) override { out_ += text; }

  void code(std::string_view text) override {
    out_ += "<code>";
    out_ += text;
    out_ += "</code>";
  }

  void image(std::string_view alt, std::string_view url) override {
    out_ += "<img alt=\"";
    out_ += alt;
    out_ += "\" src=\"";
    out_ += url;
    out_ += "\"/>";
  }

  void link(std::string_view alt, std::string_view text, std::string_view url) override {
    out_ += "<a alt=\"";
    out_ += alt;
    out_ += "\" href=\"";
    out_ += url;
    out_ += "\">";
    out_ += text;
    out_ += "</a>";
  }

  void open_span(PellumSpanKind kind) override {
    switch (kind) {
      case PellumSpanKind::ListItem: out_ += "<li>"; break;
      case PellumSpanKind::Bold: out_ += "<strong>"; break;
      case PellumSpanKind::Italic: out_ += "<i>"; break;
    }
  }

  void close_span(PellumSpanKind kind) override {
    switch (kind) {
      case PellumSpanKind::ListItem: out_ += "</li>"; break;
      case PellumSpanKind::Bold: out_ += "</strong>"; break;
      case PellumSpanKind::Italic: out_ += "</i>"; break;
    }
  }

 private:
  void append_heading_tag(std::string_view start) {
    // Room for the 20 digits of the largest 64-bit level, so to_chars cannot run out and its error
    // code is not checked.
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, level_);
    out_ += start;
    out_.append(digits, written.ptr);
    out_ += '>';
  }

  // Held by reference, so the string must outlive the writer.
  std::string& out_;
  std::size_t statement_count_ = 0;
  PellumStatementKind statement_ = PellumStatementKind::Comment;
  std::size_t level_ = 0;
};

// Used when parsing succeeds without reporting a statement, as for a body of line breaks alone.
inline constexpr std::string_view kNoStatementsMessage = "Statement vector cannot be empty.";

}  // namespace pellum
