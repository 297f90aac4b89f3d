#include "lexer.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "tarnel/base/text.h"

namespace vkd {
namespace {

constexpr std::string_view kEmptyText = "The supplied string cannot be empty.";
constexpr std::string_view kUnclosedString = "Unexpected end of token stream!";
constexpr std::string_view kUnexpectedCharacter = "Unexepected character at position \"{}\"!";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

constexpr std::uint64_t kLowBits = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Continuation bytes are 10xxxxxx. Shifting a word left by one puts each byte's bit 6 under its
// bit 7, so a byte counts when bit 7 is set and bit 6 is not; the multiplication adds the eight
// one-bit flags up in the top byte.
std::size_t continuation_bytes_in(std::uint64_t word) {
  const std::uint64_t flags = (word & ~(word << 1) & kHighBits) >> 7;
  return static_cast<std::size_t>((flags * kLowBits) >> 56);
}

// Bit 7 set in the bytes of `word` that equal `byte` (the classic test for a zero byte, after an
// xor). Zero when none does; otherwise the lowest flag is exact, though flags above it may not be.
std::uint64_t byte_flags(std::uint64_t word, char byte) {
  const std::uint64_t x = word ^ (kLowBits * static_cast<unsigned char>(byte));
  return (x - kLowBits) & ~x & kHighBits;
}

std::uint64_t load_word(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

std::size_t count_continuation_bytes(std::string_view bytes) {
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  std::size_t count = 0;
  for (; end - p >= 8; p += 8) count += continuation_bytes_in(load_word(p));
  for (; p != end; ++p) count += is_continuation_byte(*p);
  return count;
}

// The first `stop` byte at or after `p`, or `end`, counting the continuation bytes before it
// into `count`: eight bytes at a time while a word holds no `stop`, then byte by byte.
// The lowest flagged byte of a word is the first in the text only on a little-endian machine.
const char* scan_to(const char* p, const char* end, char stop, std::size_t& count) {
  for (; end - p >= 8; p += 8) {
    const std::uint64_t word = load_word(p);
    const std::uint64_t found = byte_flags(word, stop);
    if (found != 0) {
      if constexpr (std::endian::native != std::endian::little) break;
      const int before = std::countr_zero(found) / 8;  // bytes ahead of the first `stop`
      count += continuation_bytes_in(word & ((std::uint64_t{1} << (8 * before)) - 1));
      return p + before;
    }
    count += continuation_bytes_in(word);
  }
  for (; p != end && *p != stop; ++p) count += is_continuation_byte(*p);
  return p;
}

// The first carriage return or line feed from `pos` on, or the end of the text.
std::size_t line_end(std::string_view text, std::size_t pos) {
  while (pos < text.size() && text[pos] != '\n' && text[pos] != '\r') ++pos;
  return pos;
}

}  // namespace

tarnel::Status VkdLexer::read(std::vector<VkdToken>& tokens, std::size_t count) {
  if (done_) return {};
  if (text_.empty()) {
    done_ = true;
    return tarnel::fail(std::string(kEmptyText));
  }
  for (std::size_t n = 0; n < count; ++n) {
    skip_blanks();
    if (pos_ == text_.size()) {
      done_ = true;
      return {};
    }
    if (!read_token(tokens.emplace_back())) {
      tokens.pop_back();
      done_ = true;
      return tarnel::fail(std::move(failure_));
    }
  }
  return {};
}

// Only space and tab are blanks; carriage return and line feed each end a line.
void VkdLexer::skip_blanks() {
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (c == ' ' || c == '\t') {
      ++pos_;
    } else if (c == '\n' || c == '\r') {
      ++pos_;
      ++line_;
      line_start_ = index_of(pos_);
    } else {
      return;
    }
  }
}

// Applies the first rule that accepts the character at the cursor. Characters outside ASCII
// can only stand inside strings and comments; anywhere else they are unexpected.
bool VkdLexer::read_token(VkdToken& token) {
  switch (text_[pos_]) {
    case '|':
      return symbol(token, VkdTokenKind::SectionMarker, 1);
    case ',':
      return symbol(token, VkdTokenKind::Comma, 1);
    case '[':
      return symbol(token, VkdTokenKind::OpenBracket, 1);
    case ']':
      return symbol(token, VkdTokenKind::CloseBracket, 1);
    case '#':
      return comment(token);
    case '>':
      return follows(">~<") ? symbol(token, VkdTokenKind::Assign, 3) : unexpected(index_of(pos_));
    case 't':
      if (!follows("true")) return unexpected(index_of(pos_));
      make(token, VkdTokenKind::Boolean, 4, 4, true);
      return true;
    case 'f':
      if (!follows("false")) return unexpected(index_of(pos_));
      make(token, VkdTokenKind::Boolean, 5, 5, true);
      return true;
    case '"':
      return string(token);
    default:
      if (is_digit(text_[pos_])) return number(token);
      return unexpected(index_of(pos_));
  }
}

// Makes the token of the next `bytes` bytes, which hold `characters` characters, and moves past
// them. A token never spans a line: line breaks inside strings do not count as lines.
void VkdLexer::make(VkdToken& token, VkdTokenKind kind, std::size_t bytes, std::size_t characters,
                    bool with_text) {
  const std::size_t column = index_of(pos_) - line_start_;
  token.kind = kind;
  token.text =
      with_text ? std::optional<std::string_view>(text_.substr(pos_, bytes)) : std::nullopt;
  token.start = {line_, column};
  token.end = {line_, column + characters - 1};
  pos_ += bytes;
  continuation_bytes_ += bytes - characters;
}

bool VkdLexer::symbol(VkdToken& token, VkdTokenKind kind, std::size_t length) {
  make(token, kind, length, length, false);
  return true;
}

// The comment's content is dropped; the line break that ends it is left to skip_blanks.
bool VkdLexer::comment(VkdToken& token) {
  const std::size_t bytes = line_end(text_, pos_) - pos_;
  make(token, VkdTokenKind::UserComment, bytes,
       bytes - count_continuation_bytes(text_.substr(pos_, bytes)), false);
  return true;
}

// No escapes: everything up to the next double quote, line breaks included, is the text.
bool VkdLexer::string(VkdToken& token) {
  const char* const begin = text_.data() + pos_ + 1;
  const char* const end = text_.data() + text_.size();
  std::size_t continuation = 0;
  const char* const close = scan_to(begin, end, '"', continuation);
  if (close == end) {
    failure_ = kUnclosedString;
    return false;
  }
  const std::string_view content(begin, static_cast<std::size_t>(close - begin));
  const std::size_t bytes = content.size() + 2;
  make(token, VkdTokenKind::UserString, bytes, bytes - continuation, false);
  token.text = content;
  return true;
}

// The longest run of digits and dots: no dot is an integer, one dot a floating-point number.
bool VkdLexer::number(VkdToken& token) {
  std::size_t end = pos_;
  std::size_t dots = 0;
  while (end < text_.size() && (is_digit(text_[end]) || text_[end] == '.')) {
    dots += text_[end] == '.';
    ++end;
  }
  const std::size_t length = end - pos_;
  if (dots > 1) return unexpected(index_of(pos_) + length);
  make(token, dots == 0 ? VkdTokenKind::Integer : VkdTokenKind::FloatingPoint, length, length,
       true);
  return true;
}

bool VkdLexer::unexpected(std::size_t index) {
  failure_ = tarnel::fill(kUnexpectedCharacter, {std::to_string(index)});
  return false;
}

tarnel::Result<std::vector<VkdToken>> lex(std::string_view text) {
  VkdLexer lexer(text);
  std::vector<VkdToken> tokens;
  if (auto read = lexer.read(tokens, text.size()); !read) return read.take_failure();
  return tokens;
}

}  // namespace vkd
