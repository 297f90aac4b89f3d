#pragma once
// The parser's cursor over the tokens of a body. The position only moves forward.

#include <cstddef>
#include <span>
#include <string_view>

#include "lexer.h"
#include "pellum/pellum.h"
#include "tarnel/result.h"

namespace pellum {

class PellumTokenStream {
 public:
  /// Lexes the body while the parser reads, so no token list is held at all.
  explicit PellumTokenStream(std::string_view body);
  /// Reads a finished token list, which must outlive the stream.
  explicit PellumTokenStream(std::span<const PellumToken> tokens);

  bool at_end() { return !has_current_ && !load_current(); }
  /// The token at the position. Only valid when !at_end().
  const PellumTokenView& current() const { return current_; }
  PellumTokenKind current_kind() const { return current_.kind; }
  /// Moves past the current token. Only valid when !at_end().
  void advance() {
    if (ahead_count_ == 0) {
      has_current_ = false;
    } else {
      step_into_ahead();
    }
  }

  /// The token `offset` places after the position (the parser looks at most two ahead), without moving.
  tarnel::Result<PellumTokenView> peek(std::size_t offset = 0);
  /// The kind of the token `offset` places ahead; false past the end (where peek words the failure).
  bool peek_kind(std::size_t offset, PellumTokenKind& kind);
  /// Moves past the current token when it is of `kind`; false otherwise (where expect words the failure).
  bool accept(PellumTokenKind kind, PellumTokenView& token) {
    if (at_end() || current_.kind != kind) return false;
    token = current_;
    advance();
    return true;
  }
  /// The current token if it is of `kind`, moving past it; the failure names `kind`.
  tarnel::Result<PellumTokenView> expect(PellumTokenKind kind);

  /// Where in `body` (the text this stream lexes) the current token starts, or the end of what is read
  /// when there is none: the place a failure of the parser points at. Worked out backwards from the
  /// lexer's position over the tokens read ahead, so that reading keeps no position of its own.
  std::size_t stop_offset(std::string_view body) const;

 private:
  bool load_current();
  void step_into_ahead();
  bool pull(PellumTokenView& token);

  PellumLexer lexer_;
  std::span<const PellumToken> list_;
  std::size_t list_position_ = 0;
  bool from_list_;
  // The token at the position, and the tokens read beyond it by peek: the parser looks at most two
  // further. Whenever `ahead_` holds tokens, there is a current token.
  static constexpr std::size_t kMaxAhead = 2;
  PellumTokenView current_;
  bool has_current_ = false;
  PellumTokenView ahead_[kMaxAhead];
  std::size_t ahead_head_ = 0;
  std::size_t ahead_count_ = 0;
};

inline constexpr std::string_view kEndOfTokensMessage = "Unexpected end of token stream.";

}  // namespace pellum
