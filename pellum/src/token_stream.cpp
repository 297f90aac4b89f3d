#include "token_stream.h"

#include <cstdint>
#include <string>

#include "tarnel/base/text.h"

namespace pellum {

PellumTokenStream::PellumTokenStream(std::string_view body) : lexer_(body), from_list_(false) {}

PellumTokenStream::PellumTokenStream(std::span<const PellumToken> tokens)
    : lexer_({}), list_(tokens), from_list_(true) {}

void PellumTokenStream::advance() {
  if (++head_ == ahead_.size()) {
    ahead_.clear();
    head_ = 0;
  }
}

tarnel::Result<PellumTokenView> PellumTokenStream::peek(std::size_t offset) {
  if (offset == SIZE_MAX || !buffer(offset + 1)) return tarnel::fail(std::string(kEndOfTokensMessage));
  return ahead_[head_ + offset];
}

tarnel::Result<PellumTokenView> PellumTokenStream::expect(PellumTokenKind kind) {
  if (at_end()) return tarnel::fail(std::string(kEndOfTokensMessage));
  const PellumTokenView token = ahead_[head_];
  if (token.kind != kind) return tarnel::fail(tarnel::fill("Expected a token of type \"{}\"!", {token_kind_name(kind)}));
  advance();
  return token;
}

bool PellumTokenStream::buffer(std::size_t count) {
  while (ahead_.size() - head_ < count) {
    PellumTokenView token;
    if (!pull(token)) return false;
    ahead_.push_back(token);
  }
  return true;
}

bool PellumTokenStream::pull(PellumTokenView& token) {
  if (!from_list_) return lexer_.next(token);
  if (list_position_ == list_.size()) return false;
  const PellumToken& next = list_[list_position_++];
  token.kind = next.kind;
  token.has_text = next.text.has_value();
  token.text = token.has_text ? std::string_view(*next.text) : std::string_view();
  return true;
}

}  // namespace pellum
