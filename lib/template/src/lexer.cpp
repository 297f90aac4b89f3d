#include "lexer.h"

#include "tarnel/text.h"
#include "white_space.h"

namespace tarnel::templates {

const char* token_kind_name(TokenKind kind) {
  static constexpr const char* kNames[] = {"Literal", "Comment", "BlockTag", "ValueTag"};
  return kNames[static_cast<std::size_t>(kind)];
}

Result<Token, CompileFault> Lexer::next() {
  if (text_[pos_] != '{') return read_literal();
  const char second = pos_ + 1 < text_.size() ? text_[pos_ + 1] : '\0';
  if (second == '#') return read_tag(TokenKind::Comment, 2, "#}");
  if (second == '{') return read_tag(TokenKind::BlockTag, 2, "}}");
  return read_tag(TokenKind::ValueTag, 1, "}");
}

// A literal runs up to the next "{". When a backslash stands right before that "{", the brace is
// escaped and belongs to the literal, which then runs on to the following "{".
Token Lexer::read_literal() {
  const std::size_t begin = pos_;
  std::size_t search_from = pos_;
  std::size_t end = text_.size();
  for (;;) {
    const std::size_t brace = text_.find('{', search_from);
    if (brace == std::string_view::npos) break;
    if (brace == begin || text_[brace - 1] != '\\') {
      end = brace;
      break;
    }
    search_from = brace + 1;
  }
  pos_ = end;
  Token token;
  token.raw = {begin, end - begin};
  return token;
}

Result<Token, CompileFault> Lexer::read_tag(TokenKind kind, std::size_t opening_length,
                                            std::string_view closing) {
  const std::size_t begin = pos_;
  const std::size_t close = find_closing_on_line(begin + opening_length, closing);
  if (close == std::string_view::npos) {
    return fail(CompileFault{begin, fill("Expected a closing '{}' but found end-of-line instead.", {closing})});
  }
  Token token;
  token.kind = kind;
  token.raw = {begin, close + closing.size() - begin};
  token.inner = inner_of_tag(begin + opening_length, close, token.trim_left, token.trim_right);
  pos_ = close + closing.size();
  return token;
}

// Closing brackets are found with a fast search and then checked for a line feed in between.
// Each search ends at the tag's own closing or at the failure, so lexing stays linear. A carriage
// return before the line feed can never be part of a closing bracket and needs no special case.
std::size_t Lexer::find_closing_on_line(std::size_t from, std::string_view closing) const {
  const char last = closing.back();
  const std::size_t lead = closing.size() - 1;
  std::size_t pos = from + lead;  // the first place where the closing's last character can stand
  for (;;) {
    const std::size_t found = text_.find(last, pos);
    if (found == std::string_view::npos) return std::string_view::npos;
    if (text_.substr(from, found - from).find('\n') != std::string_view::npos) return std::string_view::npos;
    if (lead == 0 || text_[found - 1] == closing[0]) return found - lead;
    from = found;
    pos = found + 1;
  }
}

Slice Lexer::inner_of_tag(std::size_t begin, std::size_t end, bool& trim_left, bool& trim_right) const {
  std::string_view inner = trim(text_.substr(begin, end - begin));
  if (!inner.empty() && inner.front() == '-') {
    trim_left = true;
    inner = trim(inner.substr(1));
  }
  if (!inner.empty() && inner.back() == '-') {
    trim_right = true;
    inner = trim(inner.substr(0, inner.size() - 1));
  }
  return {static_cast<std::size_t>(inner.data() - text_.data()), inner.size()};
}

}  // namespace tarnel::templates
