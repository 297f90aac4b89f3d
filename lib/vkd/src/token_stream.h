#pragma once
// The parser's cursor over tokens: a given token list, or tokens lexed from a text as the parser
// asks for them, so that a large text never exists as a whole token list.

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lexer.h"
#include "tarnel/result.h"
#include "token.h"

namespace vkd {

class VkdTokenStream {
 public:
  /// True when every token has been consumed.
  bool at_end() { return !has(1); }

  /// True when a next token exists and has `kind`.
  bool next_is(VkdTokenKind kind) { return has(1) && tokens_[next_].kind == kind; }

  /// The token `ahead` places after the cursor (0 is the next one), without moving the cursor.
  /// Fails with "Unexpected end of token stream:" past the last token. Like expect, it hands out
  /// a view that stays valid until the next call on the stream.
  tarnel::Result<const VkdToken*> peek(std::size_t ahead) {
    if (ahead == std::numeric_limits<std::size_t>::max() || !has(ahead + 1)) {
      return peek_past_end();
    }
    return &tokens_[next_ + ahead];
  }

  /// The kind of the token `ahead` places after the cursor, or nothing where peek would fail:
  /// the cheap test for parsers that look ahead on every statement.
  std::optional<VkdTokenKind> kind_at(std::size_t ahead) {
    if (ahead == std::numeric_limits<std::size_t>::max() || !has(ahead + 1)) return std::nullopt;
    return tokens_[next_ + ahead].kind;
  }

  /// Consumes and returns the next token if it has `kind`. Fails with "Unexpected end of token
  /// stream." when none is left and with "Expected token of type "KIND"!" for another kind.
  tarnel::Result<const VkdToken*> expect(VkdTokenKind kind) {
    if (!next_is(kind)) return not_next(kind);
    return &tokens_[next_++];
  }

  /// expect without the failure: the next token if it has `kind`, consumed, or null.
  const VkdToken* take(VkdTokenKind kind) { return next_is(kind) ? &tokens_[next_++] : nullptr; }

  /// expect for a token whose content is not needed: moves past it or fails the same way.
  tarnel::Status consume(VkdTokenKind kind) {
    if (!next_is(kind)) return not_next(kind);
    ++next_;
    return {};
  }

  /// For a stream that lexes: lexes the rest of the text and returns the lexer's failure, if
  /// the text has one anywhere. A lexer failure ends the tokens where it occurs, so whoever
  /// parses checks this before trusting the parse or its failure.
  tarnel::Status finish_lexing();

 private:
  friend tarnel::Result<VkdTokenStream> make_token_stream(std::vector<VkdToken> tokens);
  friend tarnel::Result<VkdTokenStream> make_lexing_stream(std::string_view text);
  VkdTokenStream() = default;

  // True when `count` tokens wait after the cursor, lexing more if needed.
  bool has(std::size_t count) {
    if (size_ - next_ >= count) return true;
    fill(count);
    return size_ - next_ >= count;
  }
  void fill(std::size_t count);
  tarnel::Failure<std::string> peek_past_end() const;
  tarnel::Failure<std::string> not_next(VkdTokenKind kind) const;

  // The tokens from next_ up to size_ are not consumed yet. A lexing stream drops consumed tokens
  // as it lexes more into the room after size_, so it holds only a bounded batch.
  std::vector<VkdToken> tokens_;
  std::size_t next_ = 0;
  std::size_t size_ = 0;
  std::optional<VkdLexer> lexer_;
  std::optional<std::string> lexer_failure_;
};

/// A stream over `tokens`; fails with "Token stream cannot be empty." for none.
tarnel::Result<VkdTokenStream> make_token_stream(std::vector<VkdToken> tokens);

/// A stream that lexes `text` as it goes; `text` must outlive it. Fails like lex when the text is
/// empty or its first token cannot be read, and with "Token stream cannot be empty." when the
/// text holds no token.
tarnel::Result<VkdTokenStream> make_lexing_stream(std::string_view text);

}  // namespace vkd
