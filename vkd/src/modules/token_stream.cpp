#include "token_stream.h"

#include <algorithm>

#include "tarnel/base/text.h"

namespace vkd {
namespace {

constexpr std::string_view kNoTokens = "Token stream cannot be empty.";
constexpr std::string_view kPeekPastEnd = "Unexpected end of token stream:";
constexpr std::string_view kExpectPastEnd = "Unexpected end of token stream.";
constexpr std::string_view kWrongKind = "Expected token of type \"{}\"!";
// A batch and the look-ahead fit in 1 KiB, a block size that malloc recycles on its fast path.
constexpr std::size_t kBatch = 12;

}  // namespace

// Lexes a batch at a time: few calls, and a bounded buffer however long the text is.
void VkdTokenStream::fill(std::size_t count) {
  if (!lexer_) return;
  tokens_.erase(tokens_.begin(), tokens_.begin() + static_cast<std::ptrdiff_t>(next_));
  next_ = 0;
  while (lexer_ && tokens_.size() < count) {
    auto read = lexer_->read(tokens_, std::max(count - tokens_.size(), kBatch));
    if (!read) lexer_failure_ = std::move(read.error());
    if (lexer_->done()) lexer_.reset();
  }
}

tarnel::Failure<std::string> VkdTokenStream::peek_past_end() const {
  return tarnel::fail(std::string(kPeekPastEnd));
}

tarnel::Failure<std::string> VkdTokenStream::not_next(VkdTokenKind kind) const {
  if (next_ == tokens_.size()) return tarnel::fail(std::string(kExpectPastEnd));
  return tarnel::fail(tarnel::fill(kWrongKind, {token_kind_name(kind)}));
}

tarnel::Status VkdTokenStream::finish_lexing() {
  std::vector<VkdToken> ignored;
  while (lexer_) {
    ignored.clear();
    auto read = lexer_->read(ignored, kBatch);
    if (!read) lexer_failure_ = std::move(read.error());
    if (lexer_->done()) lexer_.reset();
  }
  if (lexer_failure_) return tarnel::fail(*lexer_failure_);
  return {};
}

tarnel::Result<VkdTokenStream> make_token_stream(std::vector<VkdToken> tokens) {
  if (tokens.empty()) return tarnel::fail(std::string(kNoTokens));
  VkdTokenStream stream;
  stream.tokens_ = std::move(tokens);
  return stream;
}

tarnel::Result<VkdTokenStream> make_lexing_stream(std::string_view text) {
  VkdTokenStream stream;
  stream.lexer_.emplace(text);
  stream.tokens_.reserve(kBatch + 4);  // a batch and the parser's look-ahead
  const bool any = stream.has(1);
  if (stream.lexer_failure_) return tarnel::fail(std::move(*stream.lexer_failure_));
  if (!any) return tarnel::fail(std::string(kNoTokens));
  return stream;
}

}  // namespace vkd
