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

// The first carriage return or line feed at or after `p`, or `end`.
const char* line_end(const char* p, const char* end) {
  while (p != end && *p != '\n' && *p != '\r') ++p;
  return p;
}

}  // namespace

tarnel::Status VkdLexer::read(std::vector<VkdToken>& tokens, std::size_t count) {
  if (done_) return {};
  if (begin_ == end_) {
    done_ = true;
    return tarnel::fail(std::string(kEmptyText));
  }
  for (std::size_t n = 0; n < count; ++n) {
    skip_blanks();
    if (cursor_ == end_) {
      done_ = true;
      return {};
    }
    if (!read_token(tokens)) {
      done_ = true;
      return tarnel::fail(std::move(failure_));
    }
  }
  return {};
}

// Only space and tab are blanks; carriage return and line feed each end a line.
void VkdLexer::skip_blanks() {
  for (; cursor_ != end_; ++cursor_) {
    const char c = *cursor_;
    if (c == ' ' || c == '\t') continue;
    if (c != '\n' && c != '\r') return;
    ++line_;
    line_start_ = index_of(cursor_ + 1);
  }
}

// Applies the first rule that accepts the character at the cursor. Characters outside ASCII
// can only stand inside strings and comments; anywhere else they are unexpected.
bool VkdLexer::read_token(std::vector<VkdToken>& tokens) {
  switch (*cursor_) {
    case '|':
      emit(tokens, VkdTokenKind::SectionMarker, 1, 1);
      return true;
    case ',':
      emit(tokens, VkdTokenKind::Comma, 1, 1);
      return true;
    case '[':
      emit(tokens, VkdTokenKind::OpenBracket, 1, 1);
      return true;
    case ']':
      emit(tokens, VkdTokenKind::CloseBracket, 1, 1);
      return true;
    case '#':
      return comment(tokens);
    case '>':
      if (!follows(">~<")) return unexpected(cursor_);
      emit(tokens, VkdTokenKind::Assign, 3, 3);
      return true;
    case 't':
      if (!follows("true")) return unexpected(cursor_);
      emit_text(tokens, VkdTokenKind::Boolean, cursor_, 4, 4, 4);
      return true;
    case 'f':
      if (!follows("false")) return unexpected(cursor_);
      emit_text(tokens, VkdTokenKind::Boolean, cursor_, 5, 5, 5);
      return true;
    case '"':
      return string(tokens);
    default:
      if (is_digit(*cursor_)) return number(tokens);
      return unexpected(cursor_);
  }
}

bool VkdLexer::follows(std::string_view word) const {
  return static_cast<std::size_t>(end_ - cursor_) >= word.size() &&
         std::memcmp(cursor_, word.data(), word.size()) == 0;
}

// Appends the token of the next `bytes` bytes, which hold `characters` characters, and moves
// past them. The token is filled in place: one built aside and copied in would make the processor
// wait for its wide reads of the narrow writes that had just built it. A token never spans a
// line: line breaks inside strings do not count as lines.
VkdToken& VkdLexer::emit(std::vector<VkdToken>& tokens, VkdTokenKind kind, std::size_t bytes,
                         std::size_t characters) {
  const std::size_t column = index_of(cursor_) - line_start_;
  VkdToken& token = tokens.emplace_back();
  token.kind = kind;
  token.start = {line_, column};
  token.end = {line_, column + characters - 1};
  cursor_ += bytes;
  continuation_bytes_ += bytes - characters;
  return token;
}

// A token with text, which is `bytes` bytes of `characters` characters from `text` on.
void VkdLexer::emit_text(std::vector<VkdToken>& tokens, VkdTokenKind kind, const char* text,
                         std::size_t text_bytes, std::size_t bytes, std::size_t characters) {
  emit(tokens, kind, bytes, characters).text.emplace(text, text_bytes);
}

// The comment's content is dropped; the line break that ends it is left to skip_blanks.
bool VkdLexer::comment(std::vector<VkdToken>& tokens) {
  const char* const stop = line_end(cursor_, end_);
  const auto bytes = static_cast<std::size_t>(stop - cursor_);
  emit(tokens, VkdTokenKind::UserComment, bytes,
       bytes - count_continuation_bytes(std::string_view(cursor_, bytes)));
  return true;
}

// No escapes: everything up to the next double quote, line breaks included, is the text.
bool VkdLexer::string(std::vector<VkdToken>& tokens) {
  const char* const begin = cursor_ + 1;
  std::size_t continuation = 0;
  const char* const close = scan_to(begin, end_, '"', continuation);
  if (close == end_) {
    failure_ = kUnclosedString;
    return false;
  }
  const auto content = static_cast<std::size_t>(close - begin);
  emit_text(tokens, VkdTokenKind::UserString, begin, content, content + 2,
            content + 2 - continuation);
  return true;
}

// The longest run of digits and dots: no dot is an integer, one dot a floating-point number.
bool VkdLexer::number(std::vector<VkdToken>& tokens) {
  const char* stop = cursor_;
  std::size_t dots = 0;
  for (; stop != end_ && (is_digit(*stop) || *stop == '.'); ++stop) dots += *stop == '.';
  if (dots > 1) return unexpected(stop);
  const auto length = static_cast<std::size_t>(stop - cursor_);
  emit_text(tokens, dots == 0 ? VkdTokenKind::Integer : VkdTokenKind::FloatingPoint, cursor_,
            length, length, length);
  return true;
}

// `at` is the cursor or, for a number, ASCII bytes past it: either way its index is known.
bool VkdLexer::unexpected(const char* at) {
  failure_ = tarnel::fill(kUnexpectedCharacter, {std::to_string(index_of(at))});
  return false;
}

tarnel::Result<std::vector<VkdToken>> lex(std::string_view text) {
  VkdLexer lexer(text);
  std::vector<VkdToken> tokens;
  if (auto read = lexer.read(tokens, text.size()); !read) return read.take_failure();
  return tokens;
}

}  // namespace vkd
