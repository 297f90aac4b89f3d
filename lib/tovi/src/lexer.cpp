#include "lexer.h"

namespace tovi {
namespace {

constexpr const char* kKindNames[] = {"Value", "Short", "Long"};

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

std::size_t sequence_length(unsigned char lead) {
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

/// The byte length of the character starting at `pos`. Arguments come from the operating system
/// and need not be UTF-8; a byte that does not start a complete sequence counts as one character.
std::size_t character_length(std::string_view text, std::size_t pos) {
  const std::size_t length = sequence_length(static_cast<unsigned char>(text[pos]));
  if (pos + length > text.size()) return 1;
  for (std::size_t k = 1; k < length; ++k) {
    if (!is_continuation(static_cast<unsigned char>(text[pos + k]))) return 1;
  }
  return length;
}

/// A cursor over the characters of one argument.
class ArgumentLexer {
 public:
  ArgumentLexer(std::string_view argument, std::vector<ArgToken>& tokens) : text_(argument), tokens_(tokens) {}

  void lex() {
    if (!next_is('-')) return emit(text_, ArgTokenKind::Value);
    advance();
    if (at_end()) return;  // a lone "-" stands for nothing
    if (next_is('-')) {
      advance();
      return emit(rest(), ArgTokenKind::Long);
    }
    while (!at_end()) emit(next_character(), ArgTokenKind::Short);
  }

 private:
  bool at_end() const { return pos_ >= text_.size(); }
  bool next_is(char c) const { return !at_end() && text_[pos_] == c; }
  void advance() { pos_ += character_length(text_, pos_); }
  std::string_view rest() const { return text_.substr(pos_); }

  std::string_view next_character() {
    const std::size_t start = pos_;
    advance();
    return text_.substr(start, pos_ - start);
  }

  void emit(std::string_view text, ArgTokenKind kind) { tokens_.push_back({std::string(text), kind}); }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::vector<ArgToken>& tokens_;
};

}  // namespace

const char* arg_token_kind_name(ArgTokenKind kind) { return kKindNames[static_cast<int>(kind)]; }

std::vector<ArgToken> lex_arguments(const std::vector<std::string>& arguments) {
  std::vector<ArgToken> tokens;
  tokens.reserve(arguments.size());
  for (const std::string& argument : arguments) ArgumentLexer(argument, tokens).lex();
  return tokens;
}

std::string_view first_character(std::string_view text) {
  if (text.empty()) return text;
  return text.substr(0, character_length(text, 0));
}

}  // namespace tovi
