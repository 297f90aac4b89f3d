/*
 * Recognises white space in UTF-8 and trims it from text. The inline helpers settle ASCII
 * themselves and come here for bytes from 0x80 up, which decode() turns into a code point. The
 * backward search finds a start and then reuses the forward one. Malformed bytes give length 0,
 * which ends a trim, and trimmed views still point into the caller's text.
 */
#include "white_space.h"

#include "tarnel/text.h"

namespace tarnel::templates {
namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes one well-formed character at `pos` and returns its length, or 0 for malformed bytes.
std::size_t decode(std::string_view text, std::size_t pos, char32_t& c) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  std::size_t length = 0;
  char32_t minimum = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, c = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, c = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, c = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  if (text.size() - pos < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[pos + i]);
    if (!is_continuation(byte)) return 0;
    c = (c << 6) | (byte & 0x3F);
  }
  // Refuses overlong forms, surrogates and values past Unicode's end: E0 80 A0 decodes to 0x20,
  // below the minimum of 0x800.
  if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::size_t wide_white_space_at(std::string_view text, std::size_t pos) {
  char32_t c = 0;
  const std::size_t length = decode(text, pos, c);
  return length != 0 && is_white_space(c) ? length : 0;
}

std::size_t wide_white_space_before(std::string_view text, std::size_t end) {
  // Back over at most three continuation bytes to where the last character starts.
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && is_continuation(static_cast<unsigned char>(text[start]))) {
    --start;
  }
  const std::size_t length = white_space_at(text, start);
  // The character must end exactly at `end`: for C2 A0 80 with end 3, start backs up to 0 and the
  // length is 2, so the stray last byte makes the answer 0.
  return start + length == end ? length : 0;
}

std::size_t find_white_space(std::string_view text) {
  // Stepping by single bytes is enough, since decode() refuses a continuation byte as a lead.
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    if (white_space_at(text, pos) != 0) return pos;
  }
  return text.size();
}

std::string_view trim_start(std::string_view text) {
  std::size_t pos = 0;
  while (const std::size_t length = white_space_at(text, pos)) pos += length;
  return text.substr(pos);
}

std::string_view trim_end(std::string_view text) {
  std::size_t end = text.size();
  while (const std::size_t length = white_space_before(text, end)) end -= length;
  return text.substr(0, end);
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

}  // namespace tarnel::templates
