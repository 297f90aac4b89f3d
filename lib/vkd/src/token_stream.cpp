#include "token_stream.h"

#include <algorithm>
#include <utility>

#include "tarnel/text.h"

namespace vkd {
namespace {

constexpr std::string_view kNoTokens = "Token stream cannot be empty.";
constexpr std::string_view kPeekPastEnd = "Unexpected end of token stream:";
constexpr std::string_view kExpectPastEnd = "Unexpected end of token stream.";
constexpr std::string_view kWrongKind = "Expected token of type \"{}\"!";
// Room for a batch of tokens and the parser's look-ahead: a bounded buffer, so that a large text
// never exists as a whole token list.
constexpr std::size_t kBuffer = 16;

}  // namespace

// Moves the tokens not consumed yet to the front and lexes into the room behind them: few calls,
// and a bounded buffer however long the text is.
void VkdTokenStream::fill(std::size_t count) {
  if (!lexer_) return;
  std::move(tokens_.begin() + static_cast<std::ptrdiff_t>(next_),
            tokens_.begin() + static_cast<std::ptrdiff_t>(size_), tokens_.begin());
  size_ -= next_;
  next_ = 0;
  if (tokens_.size() < count) tokens_.resize(count);
  while (lexer_ && size_ < count) {
    size_ += lexer_->read(tokens_.data() + size_, tokens_.size() - size_);
    if (lexer_->done()) {
      lexer_failure_ = lexer_->failure();
      lexer_.reset();
    }
  }
}

tarnel::Failure<std::string> VkdTokenStream::peek_past_end() const {
  return tarnel::fail(std::string(kPeekPastEnd));
}

tarnel::Failure<std::string> VkdTokenStream::not_next(VkdTokenKind kind) const {
  if (next_ == size_) return tarnel::fail(std::string(kExpectPastEnd));
  return tarnel::fail(tarnel::fill(kWrongKind, {token_kind_name(kind)}));
}

tarnel::Status VkdTokenStream::finish_lexing() {
  if (lexer_) {
    VkdToken ignored[16];
    while (!lexer_->done()) lexer_->read(ignored, std::size(ignored));
    lexer_failure_ = lexer_->failure();
    lexer_.reset();
  }
  if (lexer_failure_) return tarnel::fail(*lexer_failure_);
  return {};
}

tarnel::Result<VkdTokenStream> make_token_stream(std::vector<VkdToken> tokens) {
  if (tokens.empty()) return tarnel::fail(std::string(kNoTokens));
  VkdTokenStream stream;
  stream.tokens_ = std::move(tokens);
  stream.size_ = stream.tokens_.size();
  return stream;
}

tarnel::Result<VkdTokenStream> make_lexing_stream(std::string_view text) {
  VkdTokenStream stream;
  stream.lexer_.emplace(text);
  stream.tokens_.resize(kBuffer);
  const bool any = stream.has(1);
  if (stream.lexer_failure_) return tarnel::fail(std::move(*stream.lexer_failure_));
  if (!any) return tarnel::fail(std::string(kNoTokens));
  return stream;
}

}  // namespace vkd
