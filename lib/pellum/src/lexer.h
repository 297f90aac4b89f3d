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

  /// Reads the next token; false once the body is used up. Inline: it runs once per token.
  bool next(PellumTokenView& token);
  /// The byte offset just past the last token read.
  std::size_t position() const { return pos_; }

 private:
  void emit(PellumTokenView& token, PellumTokenKind kind, std::size_t length);
  void emit_text(PellumTokenView& token, PellumTokenKind kind, std::size_t end);
  std::size_t end_of_comment() const;
  std::size_t end_of_text_run() const;

  std::string_view body_;
  std::size_t pos_ = 0;
};

inline bool PellumLexer::next(PellumTokenView& token) {
  if (pos_ >= body_.size()) return false;
  switch (body_[pos_]) {
    case '#': emit_text(token, PellumTokenKind::UserComment, end_of_comment()); break;
    case '$': emit(token, PellumTokenKind::ImageMarker, 1); break;
    case '%': emit(token, PellumTokenKind::LinkMarker, 1); break;
    case '(': emit(token, PellumTokenKind::OpenBracket, 1); break;
    case ')': emit(token, PellumTokenKind::CloseBracket, 1); break;
    case '*': emit(token, PellumTokenKind::ItalicText, 1); break;
    case '>': emit(token, PellumTokenKind::CloseAngle, 1); break;
    case '[': emit(token, PellumTokenKind::OpenSquare, 1); break;
    case ']': emit(token, PellumTokenKind::CloseSquare, 1); break;
    case '_': emit(token, PellumTokenKind::BoldText, 1); break;
    // Only here, where a token starts: inside a text run "~" is plain text.
    case '~': emit(token, PellumTokenKind::Squiggly, 1); break;
    case '<':
      if (pos_ + 1 < body_.size() && body_[pos_ + 1] == '3') {
        emit(token, PellumTokenKind::HeadingMarker, 2);
      } else {
        emit(token, PellumTokenKind::OpenAngle, 1);
      }
      break;
    case '\n': emit(token, PellumTokenKind::NewLine, 1); break;
    case '\r': {
      const bool pair = pos_ + 1 < body_.size() && body_[pos_ + 1] == '\n';
      emit(token, PellumTokenKind::NewLine, pair ? 2 : 1);
      break;
    }
    default: emit_text(token, PellumTokenKind::UserString, end_of_text_run()); break;
  }
  return true;
}

inline void PellumLexer::emit(PellumTokenView& token, PellumTokenKind kind, std::size_t length) {
  token = {kind, false, {}};
  pos_ += length;
}

inline void PellumLexer::emit_text(PellumTokenView& token, PellumTokenKind kind, std::size_t end) {
  token = {kind, true, std::string_view(body_.data() + pos_, end - pos_)};
  pos_ = end;
}

inline constexpr std::string_view kEmptyBodyMessage = "The supplied string cannot be empty.";

}  // namespace pellum
