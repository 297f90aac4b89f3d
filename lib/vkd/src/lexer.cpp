#include "lexer.h"

#include <cstring>

#include "tarnel/text.h"

namespace vkd {
namespace {

constexpr std::string_view kEmptyText = "The supplied string cannot be empty.";
constexpr std::string_view kUnclosedString = "Unexpected end of token stream!";
constexpr std::string_view kUnexpectedCharacter = "Unexepected character at position \"{}\"!";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The first carriage return or line feed at or after `p`, or `end`.
const char* line_end(const char* p, const char* end) {
  while (p != end && *p != '\n' && *p != '\r') ++p;
  return p;
}

bool follows(const char* p, const char* end, std::string_view word) {
  return std::string_view(p, static_cast<std::size_t>(end - p)).starts_with(word);
}

}  // namespace

std::size_t VkdLexer::read(VkdToken* out, std::size_t capacity) {
  if (done_) return 0;
  if (begin_ == end_) return stop(std::string(kEmptyText), 0);
  VkdToken* next = out;
  VkdToken* const out_end = out + capacity;
  std::string failure;
  while (next != out_end) {
    // Only space and tab are blanks; carriage return and line feed each end a line.
    for (; cursor_ != end_; ++cursor_) {
      if (*cursor_ == ' ' || *cursor_ == '\t') continue;
      if (*cursor_ != '\n' && *cursor_ != '\r') break;
      ++line_;
      line_start_ = cursor_ + 1;
    }
    if (cursor_ == end_) {
      done_ = true;
      break;
    }
    // The token's length in bytes, and its text if it has one. Characters outside ASCII can only
    // stand inside strings and comments; anywhere else they are unexpected.
    VkdToken& token = *next;
    std::size_t bytes = 1;
    token.text.reset();
    switch (*cursor_) {
      case '|':
        token.kind = VkdTokenKind::SectionMarker;
        break;
      case ',':
        token.kind = VkdTokenKind::Comma;
        break;
      case '[':
        token.kind = VkdTokenKind::OpenBracket;
        break;
      case ']':
        token.kind = VkdTokenKind::CloseBracket;
        break;
      case '>':
        if (!follows(cursor_, end_, ">~<")) failure = unexpected(cursor_);
        token.kind = VkdTokenKind::Assign;
        bytes = 3;
        break;
      case 't':
      case 'f': {
        const std::string_view word = *cursor_ == 't' ? "true" : "false";
        if (!follows(cursor_, end_, word)) failure = unexpected(cursor_);
        token.kind = VkdTokenKind::Boolean;
        token.text.emplace(cursor_, word.size());
        bytes = word.size();
        break;
      }
      case '#':
        // The comment's content is dropped; the line break that ends it is left to the blanks.
        token.kind = VkdTokenKind::UserComment;
        bytes = static_cast<std::size_t>(line_end(cursor_, end_) - cursor_);
        break;
      case '"': {
        // No escapes: everything up to the next double quote, line breaks included, is the text.
        const auto rest = static_cast<std::size_t>(end_ - cursor_ - 1);
        const auto* close = static_cast<const char*>(std::memchr(cursor_ + 1, '"', rest));
        if (close == nullptr) {
          failure = kUnclosedString;
          break;
        }
        token.kind = VkdTokenKind::UserString;
        token.text.emplace(cursor_ + 1, static_cast<std::size_t>(close - cursor_ - 1));
        bytes = static_cast<std::size_t>(close - cursor_) + 1;
        break;
      }
      default: {
        if (!is_digit(*cursor_)) {
          failure = unexpected(cursor_);
          break;
        }
        // The longest run of digits and dots: no dot is an integer, one a floating-point number.
        const char* stop = cursor_;
        std::size_t dots = 0;
        for (; stop != end_ && (is_digit(*stop) || *stop == '.'); ++stop) dots += *stop == '.';
        if (dots > 1) failure = unexpected(stop);
        token.kind = dots == 0 ? VkdTokenKind::Integer : VkdTokenKind::FloatingPoint;
        bytes = static_cast<std::size_t>(stop - cursor_);
        token.text.emplace(cursor_, bytes);
        break;
      }
    }
    if (!failure.empty()) break;
    // A token never spans a line: line breaks inside strings do not count as lines.
    const auto column = static_cast<std::size_t>(cursor_ - line_start_);
    token.start = {line_, column};
    token.end = {line_, column + bytes - 1};
    cursor_ += bytes;
    ++next;
  }
  const auto count = static_cast<std::size_t>(next - out);
  if (!failure.empty()) return stop(std::move(failure), count);
  return count;
}

// Only a failure needs a character index, so characters are counted here rather than as the
// lexer goes: the bytes before `at`, less the UTF-8 continuation bytes among them.
std::string VkdLexer::unexpected(const char* at) const {
  std::size_t index = 0;
  for (const char* p = begin_; p != at; ++p) index += !is_continuation_byte(*p);
  return tarnel::fill(kUnexpectedCharacter, {std::to_string(index)});
}

std::size_t VkdLexer::stop(std::string failure, std::size_t count) {
  done_ = true;
  failure_ = std::move(failure);
  return count;
}

tarnel::Result<std::vector<VkdToken>> lex(std::string_view text) {
  VkdLexer lexer(text);
  std::vector<VkdToken> tokens;
  constexpr std::size_t kChunk = 64;
  while (!lexer.done()) {
    const std::size_t before = tokens.size();
    tokens.resize(before + kChunk);
    tokens.resize(before + lexer.read(tokens.data() + before, kChunk));
  }
  if (lexer.failure()) return tarnel::fail(std::string(*lexer.failure()));
  return tokens;
}

}  // namespace vkd
