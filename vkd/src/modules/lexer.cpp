#include "lexer.h"

#include <string>

#include "tarnel/base/text.h"

namespace vkd {
namespace {

constexpr std::string_view kEmptyText = "The supplied string cannot be empty.";
constexpr std::string_view kUnclosedString = "Unexpected end of token stream!";
constexpr std::string_view kUnexpectedCharacter = "Unexepected character at position \"{}\"!";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// UTF-8 continuation bytes do not start a character; counting the others counts characters.
std::size_t count_characters(std::string_view bytes) {
  std::size_t count = 0;
  for (char b : bytes) count += (static_cast<unsigned char>(b) & 0xC0) != 0x80;
  return count;
}

// Walks the UTF-8 text byte by byte, keeping the character index that messages print next to the
// byte offset. Only strings and comments can hold characters outside ASCII; anywhere else such a
// character is unexpected, so the text is never decoded.
class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}

  tarnel::Result<std::vector<VkdToken>> run() {
    if (text_.empty()) return tarnel::fail(std::string(kEmptyText));
    while (pos_ < text_.size()) {
      if (auto status = next(); !status) return status.take_failure();
    }
    return std::move(tokens_);
  }

 private:
  // Applies the first rule that accepts the character at the cursor.
  tarnel::Status next() {
    switch (text_[pos_]) {
      case ' ':
      case '\t':
        advance(1, 1);
        return {};
      case '\n':
      case '\r':
        line_break();
        return {};
      case '|':
        return symbol(VkdTokenKind::SectionMarker, 1);
      case ',':
        return symbol(VkdTokenKind::Comma, 1);
      case '[':
        return symbol(VkdTokenKind::OpenBracket, 1);
      case ']':
        return symbol(VkdTokenKind::CloseBracket, 1);
      case '#':
        comment();
        return {};
      case '>':
        return follows(">~<") ? symbol(VkdTokenKind::Assign, 3) : unexpected(index_);
      case 't':
        return follows("true") ? word("true") : unexpected(index_);
      case 'f':
        return follows("false") ? word("false") : unexpected(index_);
      case '"':
        return string();
      default:
        if (is_digit(text_[pos_])) return number();
        return unexpected(index_);
    }
  }

  bool follows(std::string_view word) const { return text_.substr(pos_).starts_with(word); }

  void advance(std::size_t bytes, std::size_t characters) {
    pos_ += bytes;
    index_ += characters;
    column_ += characters;
  }

  void line_break() {
    ++pos_;
    ++index_;
    ++line_;
    column_ = 0;
  }

  // Appends a token that spans the next `bytes` bytes holding `characters` characters.
  void push(VkdTokenKind kind, std::optional<std::string> text, std::size_t bytes,
            std::size_t characters) {
    const VkdPosition start{line_, column_};
    const VkdPosition end{line_, column_ + characters - 1};
    tokens_.push_back(VkdToken{kind, std::move(text), start, end});
    advance(bytes, characters);
  }

  tarnel::Status symbol(VkdTokenKind kind, std::size_t length) {
    push(kind, std::nullopt, length, length);
    return {};
  }

  tarnel::Status word(std::string_view text) {
    push(VkdTokenKind::Boolean, std::string(text), text.size(), text.size());
    return {};
  }

  // The comment's content is dropped; the line break that ends it is left to the next rule.
  void comment() {
    std::size_t end = text_.find_first_of("\r\n", pos_);
    if (end == std::string_view::npos) end = text_.size();
    const std::size_t bytes = end - pos_;
    push(VkdTokenKind::UserComment, std::nullopt, bytes, count_characters(text_.substr(pos_, bytes)));
  }

  // No escapes: everything up to the next double quote, line breaks included, is the text.
  tarnel::Status string() {
    const std::size_t close = text_.find('"', pos_ + 1);
    if (close == std::string_view::npos) return tarnel::fail(std::string(kUnclosedString));
    const std::string_view content = text_.substr(pos_ + 1, close - pos_ - 1);
    push(VkdTokenKind::UserString, std::string(content), content.size() + 2,
         count_characters(content) + 2);
    return {};
  }

  // The longest run of digits and dots: no dot is an integer, one dot a floating-point number.
  tarnel::Status number() {
    std::size_t end = pos_;
    std::size_t dots = 0;
    while (end < text_.size() && (is_digit(text_[end]) || text_[end] == '.')) {
      dots += text_[end] == '.';
      ++end;
    }
    const std::size_t length = end - pos_;
    if (dots > 1) return unexpected(index_ + length);
    const auto kind = dots == 0 ? VkdTokenKind::Integer : VkdTokenKind::FloatingPoint;
    push(kind, std::string(text_.substr(pos_, length)), length, length);
    return {};
  }

  static tarnel::Status unexpected(std::size_t index) {
    return tarnel::fail(tarnel::fill(kUnexpectedCharacter, {std::to_string(index)}));
  }

  std::string_view text_;
  std::size_t pos_ = 0;    // byte offset of the cursor
  std::size_t index_ = 0;  // character index of the cursor
  std::size_t line_ = 0;
  std::size_t column_ = 0;
  std::vector<VkdToken> tokens_;
};

}  // namespace

tarnel::Result<std::vector<VkdToken>> lex(std::string_view text) { return Lexer(text).run(); }

}  // namespace vkd
