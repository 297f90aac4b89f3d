#include "token_stream.h"

#include <string>

#include "tarnel/base/text.h"

namespace vkd {
namespace {

constexpr std::string_view kNoTokens = "Token stream cannot be empty.";
constexpr std::string_view kPeekPastEnd = "Unexpected end of token stream:";
constexpr std::string_view kExpectPastEnd = "Unexpected end of token stream.";
constexpr std::string_view kWrongKind = "Expected token of type \"{}\"!";

}  // namespace

tarnel::Result<const VkdToken*> VkdTokenStream::peek(std::size_t ahead) const {
  if (index_ >= tokens_.size() || ahead >= tokens_.size() - index_) {
    return tarnel::fail(std::string(kPeekPastEnd));
  }
  return &tokens_[index_ + ahead];
}

// The cursor never moves back, so a consumed token is handed out by moving its text.
tarnel::Result<VkdToken> VkdTokenStream::expect(VkdTokenKind kind) {
  if (at_end()) return tarnel::fail(std::string(kExpectPastEnd));
  if (tokens_[index_].kind != kind) {
    return tarnel::fail(tarnel::fill(kWrongKind, {token_kind_name(kind)}));
  }
  return std::move(tokens_[index_++]);
}

tarnel::Result<VkdTokenStream> make_token_stream(std::vector<VkdToken> tokens) {
  if (tokens.empty()) return tarnel::fail(std::string(kNoTokens));
  return VkdTokenStream(std::move(tokens));
}

}  // namespace vkd
