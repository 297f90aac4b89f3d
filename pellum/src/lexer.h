#pragma once
// The lexer: cuts a body into tokens, one at a time, without looking back.

#include <cstddef>
#include <string_view>

#include "pellum/pellum.h"

namespace pellum {

/// A token whose text is a view into text that someone else owns (the body, or a token list).
struct PellumTokenView {
  PellumTokenKind kind = PellumTokenKind::NewLine;
  bool has_text = false;
  std::string_view text;
};

/// A cursor over a body. It works on bytes rather than decoded characters: every markup character
/// is ASCII, so each byte of a multi-byte character is text, and a run never splits a character.
class PellumLexer {
 public:
  explicit PellumLexer(std::string_view body) : body_(body) {}

  /// Reads the next token; false once the body is used up.
  bool next(PellumTokenView& token);

 private:
  void emit(PellumTokenView& token, PellumTokenKind kind, std::size_t length);
  void emit_text(PellumTokenView& token, PellumTokenKind kind, std::size_t end);
  std::size_t end_of_comment() const;
  std::size_t end_of_text_run() const;

  std::string_view body_;
  std::size_t pos_ = 0;
};

inline constexpr std::string_view kEmptyBodyMessage = "The supplied string cannot be empty.";

}  // namespace pellum
