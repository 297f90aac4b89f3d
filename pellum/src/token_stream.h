#pragma once
// The parser's cursor over the tokens of a body. The position only moves forward.

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "lexer.h"
#include "pellum/pellum.h"
#include "tarnel/base/result.h"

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
    if (ahead_.empty()) {
      has_current_ = false;
    } else {
      step_into_ahead();
    }
  }

  /// The token `offset` places after the position, without moving.
  tarnel::Result<PellumTokenView> peek(std::size_t offset = 0);
  /// The current token if it is of `kind`, moving past it; the failure names `kind`.
  tarnel::Result<PellumTokenView> expect(PellumTokenKind kind);

 private:
  bool load_current();
  void step_into_ahead();
  bool pull(PellumTokenView& token);

  PellumLexer lexer_;
  std::span<const PellumToken> list_;
  std::size_t list_position_ = 0;
  bool from_list_;
  // The token at the position, and the tokens read beyond it by peek (the parser looks at most
  // two further). Whenever `ahead_` holds tokens, there is a current token.
  PellumTokenView current_;
  bool has_current_ = false;
  std::vector<PellumTokenView> ahead_;
  std::size_t ahead_head_ = 0;
};

inline constexpr std::string_view kEndOfTokensMessage = "Unexpected end of token stream.";

}  // namespace pellum
