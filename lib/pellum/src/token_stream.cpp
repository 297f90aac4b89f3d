/*
 * Feeds the parser from a lexer or a finished list through one small window: the current token
 * plus up to two read ahead. Tokens enter by pull, which hides the source, and are loaded only
 * when at_end or a peek asks for them. Advancing takes the next token from the read-ahead slots
 * before the source is asked again, which keeps them in order.
 */
#include "token_stream.h"

#include <string>

#include "tarnel/text.h"

namespace pellum {

PellumTokenStream::PellumTokenStream(std::string_view body) : lexer_(body), from_list_(false) {}

PellumTokenStream::PellumTokenStream(std::span<const PellumToken> tokens)
    : lexer_({}), list_(tokens), from_list_(true) {}

bool PellumTokenStream::peek_kind(std::size_t offset, PellumTokenKind& kind) {
  // The at_end call also loads the current token; without it, the first token read would land in
  // the read-ahead slots.
  if (at_end() || offset > kMaxAhead) return false;
  if (offset == 0) {
    kind = current_.kind;
    return true;
  }
  // The unread tokens sit at the front of `ahead_` from `ahead_head_` on; make room before reading more.
  if (ahead_head_ > 0 && ahead_count_ < offset) {
    // After peeking two ahead and advancing once, the one unread token sits in slot 1. Reading
    // another would go to slot 2, past the array, so it first moves to slot 0.
    for (std::size_t i = 0; i < ahead_count_; ++i) ahead_[i] = ahead_[ahead_head_ + i];
    ahead_head_ = 0;
  }
  while (ahead_count_ < offset) {
    if (!pull(ahead_[ahead_head_ + ahead_count_])) return false;
    ++ahead_count_;
  }
  kind = ahead_[ahead_head_ + offset - 1].kind;
  return true;
}

tarnel::Result<PellumTokenView> PellumTokenStream::peek(std::size_t offset) {
  PellumTokenKind kind;
  if (!peek_kind(offset, kind)) return tarnel::fail(std::string(kEndOfTokensMessage));
  return offset == 0 ? current_ : ahead_[ahead_head_ + offset - 1];
}

tarnel::Result<PellumTokenView> PellumTokenStream::expect(PellumTokenKind kind) {
  if (at_end()) return tarnel::fail(std::string(kEndOfTokensMessage));
  if (current_.kind != kind)
    return tarnel::fail(tarnel::fill("Expected a token of type \"{}\"!", {token_kind_name(kind)}));
  // Copied before advance overwrites it. On the failures above nothing is consumed.
  const PellumTokenView token = current_;
  advance();
  return token;
}

namespace {

// The bytes a token of the body took, given where it ends: its text, or its markup.
std::size_t token_length(const PellumTokenView& token, std::string_view body, std::size_t end) {
  if (token.has_text) return token.text.size();
  switch (token.kind) {
    case PellumTokenKind::HeadingMarker: return 2;
    // The lexer always takes CR LF as one line break.
    case PellumTokenKind::NewLine: return end >= 2 && body[end - 1] == '\n' && body[end - 2] == '\r' ? 2 : 1;
    default: return 1;
  }
}

}  // namespace

std::size_t PellumTokenStream::stop_offset(std::string_view body) const {
  std::size_t end = lexer_.position();
  // Goes from the last token read back to the current one, as only the end of the last is known.
  // For ">(a", refused as a linked item, 3 - 1 - 1 - 1 gives 0.
  for (std::size_t i = ahead_count_; i > 0; --i) end -= token_length(ahead_[ahead_head_ + i - 1], body, end);
  if (has_current_) end -= token_length(current_, body, end);
  return end;
}

bool PellumTokenStream::load_current() {
  // Reached only with no tokens read ahead, so the source's next token is the right one.
  has_current_ = pull(current_);
  return has_current_;
}

void PellumTokenStream::step_into_ahead() {
  current_ = ahead_[ahead_head_++];
  // Returning to slot 0 once empty lets later peeks fill the array without moving anything.
  if (--ahead_count_ == 0) ahead_head_ = 0;
}

bool PellumTokenStream::pull(PellumTokenView& token) {
  if (!from_list_) return lexer_.next(token);
  if (list_position_ == list_.size()) return false;
  const PellumToken& next = list_[list_position_++];
  token.kind = next.kind;
  token.has_text = next.text.has_value();
  // Views the list's own string, which is why the list must outlive the stream.
  token.text = token.has_text ? std::string_view(*next.text) : std::string_view();
  return true;
}

}  // namespace pellum
