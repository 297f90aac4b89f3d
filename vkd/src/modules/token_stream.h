#pragma once
// The parser's cursor over a token list.

#include <cstddef>
#include <vector>

#include "tarnel/base/result.h"
#include "token.h"

namespace vkd {

class VkdTokenStream {
 public:
  /// True when every token has been consumed.
  bool at_end() const { return index_ >= tokens_.size(); }

  /// True when a next token exists and has `kind`.
  bool next_is(VkdTokenKind kind) const { return !at_end() && tokens_[index_].kind == kind; }

  /// The token `ahead` places after the cursor (0 is the next one), without moving the cursor.
  /// Fails with "Unexpected end of token stream:" past the last token. The pointer stays valid
  /// while the stream lives.
  tarnel::Result<const VkdToken*> peek(std::size_t ahead) const;

  /// Consumes and returns the next token if it has `kind`. Fails with "Unexpected end of token
  /// stream." when none is left and with "Expected token of type "KIND"!" for another kind.
  tarnel::Result<VkdToken> expect(VkdTokenKind kind);

 private:
  friend tarnel::Result<VkdTokenStream> make_token_stream(std::vector<VkdToken> tokens);
  explicit VkdTokenStream(std::vector<VkdToken> tokens) : tokens_(std::move(tokens)) {}

  std::vector<VkdToken> tokens_;
  std::size_t index_ = 0;
};

/// A stream positioned at the first token; fails with "Token stream cannot be empty." for none.
tarnel::Result<VkdTokenStream> make_token_stream(std::vector<VkdToken> tokens);

}  // namespace vkd
