#include "lexer.h"

#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pellum {
namespace {

constexpr std::array<std::string_view, 15> kTokenKindNames = {
    "NewLine",     "Squiggly",    "BoldText",    "OpenAngle",    "LinkMarker",
    "CloseAngle",  "ItalicText",  "OpenSquare",  "UserString",   "ImageMarker",
    "UserComment", "CloseSquare", "OpenBracket", "CloseBracket", "HeadingMarker",
};

constexpr std::string_view kNonTextChars = "\n\r#$%()*<>[]_";

constexpr std::array<bool, 256> make_text_byte_table() {
  std::array<bool, 256> table{};
  for (bool& entry : table) entry = true;
  for (char c : kNonTextChars) table[static_cast<unsigned char>(c)] = false;
  return table;
}

constexpr std::array<bool, 256> kTextByte = make_text_byte_table();

bool is_text_byte(char c) { return kTextByte[static_cast<unsigned char>(c)]; }

// Prose is mostly long text runs, so the lexer's time goes into finding where a run ends. With
// SSE2 this looks at sixteen bytes at a time; it returns where the first byte that is not text
// lies, or where fewer than sixteen bytes remain. `tarnel test` of the 10,000-post bench/run.sh
// site took 0.103 s with it and 0.110 s byte by byte (medians of 40 pinned alternating runs; see
// docs/dev/performance.md, "The SSE2 scan of text runs").
std::size_t skip_text_blocks(std::string_view body, std::size_t pos) {
#if defined(__SSE2__)
  while (pos + 16 <= body.size()) {
    const __m128i v = _mm_loadu_si128(static_cast<const __m128i*>(static_cast<const void*>(body.data() + pos)));
    auto equal = [&](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    auto within = [&](char first, char count) {  // first <= byte < first + count, unsigned
      const __m128i offset = _mm_sub_epi8(v, _mm_set1_epi8(first));
      return _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(static_cast<char>(count - 1))), offset);
    };
    // "<" and ">", and "]" and "_", differ only in bit 1.
    auto either = [&](char with_bit) {
      return _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(2)), _mm_set1_epi8(with_bit));
    };
    const __m128i line_breaks = _mm_or_si128(equal('\n'), equal('\r'));
    const __m128i punctuation = _mm_or_si128(within('#', 3), within('(', 3));  // # $ %  ( ) *
    const __m128i brackets = _mm_or_si128(_mm_or_si128(either('>'), either('_')), equal('['));
    const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(line_breaks, punctuation), brackets));
    if (mask != 0) return pos + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    pos += 16;
  }
#endif
  return pos;
}

}  // namespace

std::string_view token_kind_name(PellumTokenKind kind) {
  const auto index = static_cast<std::size_t>(kind);
  return index < kTokenKindNames.size() ? kTokenKindNames[index] : std::string_view("Unknown");
}

bool is_text_char(char32_t c) { return c >= 0x80 || kTextByte[c]; }

// A comment runs to the line feed, so a CR of a CR LF pair stays in its text.
std::size_t PellumLexer::end_of_comment() const {
  const std::size_t line_feed = body_.find('\n', pos_);
  return line_feed == std::string_view::npos ? body_.size() : line_feed;
}

std::size_t PellumLexer::end_of_text_run() const {
  std::size_t end = skip_text_blocks(body_, pos_ + 1);
  while (end < body_.size() && is_text_byte(body_[end])) ++end;
  return end;
}

tarnel::Result<std::vector<PellumToken>> lex_pellum(std::string_view body) {
  if (body.empty()) return tarnel::fail(std::string(kEmptyBodyMessage));
  std::vector<PellumToken> tokens;
  PellumLexer lexer(body);
  PellumTokenView token;
  while (lexer.next(token)) {
    PellumToken& owned = tokens.emplace_back();
    owned.kind = token.kind;
    if (token.has_text) owned.text.emplace(token.text);
  }
  return tokens;
}

}  // namespace pellum
