/*
 * Feeds the parser one token at a time from the lexer or from a finished list, both behind pull. A
 * token is loaded only when at_end finds none current; peek queues the ones beyond it, and advance
 * drains that queue before another pull, which keeps source order.
 */
#include "token_stream.h"

#include <string>

#include "tarnel/base/text.h"

namespace pellum {

PellumTokenStream::PellumTokenStream(std::string_view body) : lexer_(body), from_list_(false) {}

PellumTokenStream::PellumTokenStream(std::span<const PellumToken> tokens)
    : lexer_({}), list_(tokens), from_list_(true) {}

tarnel::Result<PellumTokenView> PellumTokenStream::peek(std::size_t offset) {
  if (at_end()) return tarnel::fail(std::string(kEndOfTokensMessage));
  if (offset == 0) return current_;
  while (ahead_.size() - ahead_head_ < offset) {
    PellumTokenView token;
    if (!pull(token)) return tarnel::fail(std::string(kEndOfTokensMessage));
    ahead_.push_back(token);
  }
  return ahead_[ahead_head_ + offset - 1];
}

tarnel::Result<PellumTokenView> PellumTokenStream::expect(PellumTokenKind kind) {
  if (at_end()) return tarnel::fail(std::string(kEndOfTokensMessage));
  if (current_.kind != kind)
    return tarnel::fail(tarnel::fill("Expected a token of type \"{}\"!", {token_kind_name(kind)}));
  // Copied first, because advance may overwrite current_.
  const PellumTokenView token = current_;
  advance();
  return token;
}

bool PellumTokenStream::load_current() {
  has_current_ = pull(current_);
  return has_current_;
}

void PellumTokenStream::step_into_ahead() {
  current_ = ahead_[ahead_head_++];
  // Taken entries stay in place until the queue is drained; clearing it then lets advance see
  // ahead_ empty and pull afresh.
  if (ahead_head_ == ahead_.size()) {
    ahead_.clear();
    ahead_head_ = 0;
  }
}

bool PellumTokenStream::pull(PellumTokenView& token) {
  if (!from_list_) return lexer_.next(token);
  if (list_position_ == list_.size()) return false;
  const PellumToken& next = list_[list_position_++];
  token.kind = next.kind;
  token.has_text = next.text.has_value();
  // The view borrows the text held by the list.
  token.text = token.has_text ? std::string_view(*next.text) : std::string_view();
  return true;
}

}  // namespace pellum
