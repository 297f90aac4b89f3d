#pragma once
// The HTML of a body: one element per statement, back to back, with no line breaks or
// indentation. Texts go into element content and attribute values exactly as they are.

#include <cstddef>
#include <string>
#include <string_view>

#include "pellum/pellum.h"
#include "sink.h"

namespace pellum {

/// Appends the HTML of everything reported to it onto one string.
class PellumHtmlWriter final : public PellumSink {
 public:
  // Holds a reference, so the string must outlive the writer. Text already in it is kept, which
  // lets several writers add to one string in turn.
  explicit PellumHtmlWriter(std::string& out) : out_(out) {}

  /// How many statements were reported, comments included.
  std::size_t statement_count() const { return statement_count_; }

  void begin_statement(PellumStatementKind kind, std::size_t level) override;
  void end_statement() override;
  void text(std::string_view text) override;
  void code(std::string_view text) override;
  void image(std::string_view alt, std::string_view url) override;
  void link(std::string_view alt, std::string_view text, std::string_view url) override;
  void open_span(PellumNodeKind kind) override;
  void close_span(PellumNodeKind kind) override;

 private:
  void append_level();

  std::string& out_;
  std::size_t statement_count_ = 0;
  // Starting as Comment makes an end_statement without a begin write nothing.
  PellumStatementKind statement_ = PellumStatementKind::Comment;
  std::size_t level_ = 0;
};

inline constexpr std::string_view kNoStatementsMessage = "Statement vector cannot be empty.";

}  // namespace pellum
