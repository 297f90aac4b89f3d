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

bool follows(const char* p, const char* end, std::string_view word) {
  return static_cast<std::size_t>(end - p) >= word.size() &&
         std::memcmp(p, word.data(), word.size()) == 0;
}

}  // namespace

// One loop over local copies of the cursor and the counts: tokens are written through a pointer
// that the compiler cannot tell apart from the lexer's own fields, so fields would be stored and
// loaded again around every token.
std::size_t VkdLexer::read(VkdToken* out, std::size_t capacity) {
  if (done_) return 0;
  if (begin_ == end_) return stop(std::string(kEmptyText), 0);
  const char* p = cursor_;
  std::size_t continuation = continuation_bytes_;
  std::size_t line = line_;
  std::size_t line_start = line_start_;
  const auto index_of = [&](const char* at) {
    return static_cast<std::size_t>(at - begin_) - continuation;
  };
  const auto unexpected = [&](const char* at) {
    return tarnel::fill(kUnexpectedCharacter, {std::to_string(index_of(at))});
  };
  std::size_t count = 0;
  std::string failure;
  while (count < capacity) {
    // Only space and tab are blanks; carriage return and line feed each end a line.
    for (; p != end_; ++p) {
      if (*p == ' ' || *p == '\t') continue;
      if (*p != '\n' && *p != '\r') break;
      ++line;
      line_start = index_of(p + 1);
    }
    if (p == end_) {
      done_ = true;
      break;
    }
    // The token's bytes, how many characters they hold, and its text if it has one. Characters
    // outside ASCII can only stand inside strings and comments; anywhere else they are unexpected.
    VkdToken& token = out[count];
    std::size_t bytes = 1;
    std::size_t characters = 1;
    token.text.reset();
    switch (*p) {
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
        if (!follows(p, end_, ">~<")) failure = unexpected(p);
        token.kind = VkdTokenKind::Assign;
        bytes = characters = 3;
        break;
      case 't':
      case 'f': {
        const std::string_view word = *p == 't' ? "true" : "false";
        if (!follows(p, end_, word)) failure = unexpected(p);
        token.kind = VkdTokenKind::Boolean;
        token.text.emplace(p, word.size());
        bytes = characters = word.size();
        break;
      }
      case '#': {
        // The comment's content is dropped; the line break that ends it is left to the blanks.
        bytes = static_cast<std::size_t>(line_end(p, end_) - p);
        characters = bytes - count_continuation_bytes(std::string_view(p, bytes));
        token.kind = VkdTokenKind::UserComment;
        break;
      }
      case '"': {
        // No escapes: everything up to the next double quote, line breaks included, is the text.
        std::size_t inner_continuation = 0;
        const char* const close = scan_to(p + 1, end_, '"', inner_continuation);
        if (close == end_) {
          failure = kUnclosedString;
          break;
        }
        token.kind = VkdTokenKind::UserString;
        token.text.emplace(p + 1, static_cast<std::size_t>(close - p - 1));
        bytes = static_cast<std::size_t>(close - p) + 1;
        characters = bytes - inner_continuation;
        break;
      }
      default: {
        if (!is_digit(*p)) {
          failure = unexpected(p);
          break;
        }
        // The longest run of digits and dots: no dot is an integer, one a floating-point number.
        const char* stop = p;
        std::size_t dots = 0;
        for (; stop != end_ && (is_digit(*stop) || *stop == '.'); ++stop) dots += *stop == '.';
        if (dots > 1) failure = unexpected(stop);  // its index: only ASCII lies between
        token.kind = dots == 0 ? VkdTokenKind::Integer : VkdTokenKind::FloatingPoint;
        bytes = characters = static_cast<std::size_t>(stop - p);
        token.text.emplace(p, bytes);
        break;
      }
    }
    if (!failure.empty()) break;
    // A token never spans a line: line breaks inside strings do not count as lines.
    const std::size_t column = index_of(p) - line_start;
    token.start = {line, column};
    token.end = {line, column + characters - 1};
    p += bytes;
    continuation += bytes - characters;
    ++count;
  }
  cursor_ = p;
  continuation_bytes_ = continuation;
  line_ = line;
  line_start_ = line_start;
  if (!failure.empty()) return stop(std::move(failure), count);
  return count;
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
