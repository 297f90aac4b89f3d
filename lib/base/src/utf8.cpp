/*
 * Validates, decodes and encodes UTF-8. is_valid does the strict checking; decode_at, decode and
 * length do none, so text from outside has to pass is_valid or go through to_valid first. decode
 * and encode are loops over decode_at and append, which handle one character each.
 */
#include "tarnel/utf8.h"

#include <cstdint>
#include <cstring>

namespace tarnel::utf8 {
namespace {

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

bool is_valid(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    // Skip ASCII 32 bytes at a time: most text is ASCII, and a word test per 8 bytes is cheap.
    // Every page is checked: `tarnel test` of the 10,000-page bench/run.sh site took 0.339 s with
    // the skip and 0.363 s byte by byte (means of 40 alternating runs).
    while (i + 32 <= n) {
      std::uint64_t words[4];
      // memcpy reads the words without requiring p + i to be aligned.
      std::memcpy(words, p + i, sizeof words);
      // An ASCII byte has its top bit clear, so one set bit in the combined words means the block
      // holds a longer character; the byte loop below then finds where.
      if (((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ULL) != 0) break;
      i += 32;
    }
    while (i < n && p[i] < 0x80) ++i;
    if (i >= n) break;
    const unsigned char b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    char32_t min;
    char32_t c;
    if ((b & 0xE0) == 0xC0) {
      // min is the smallest code point that needs this many bytes. A smaller result is an overlong
      // form: C0 AF decodes to 0x2F, below 0x80, and is rejected.
      len = 2, min = 0x80, c = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3, min = 0x800, c = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4, min = 0x10000, c = b & 0x07;
    } else {
      return false;
    }
    // Checked before the continuation bytes are read, so a character cut off at the end fails
    // without reading past it.
    if (i + len > n) return false;
    for (std::size_t k = 1; k < len; ++k) {
      if (!is_continuation(p[i + k])) return false;
      c = (c << 6) | (p[i + k] & 0x3F);
    }
    // Surrogates are refused too: ED A0 80 has the right bit pattern but decodes to 0xD800.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

// Needs pos below the size, and pos at the first byte of a character. The lead byte alone gives
// the length, and pos moves by that length, so callers can loop until the end without counting
// bytes themselves.
char32_t decode_at(std::string_view bytes, std::size_t& pos) {
  const auto b = static_cast<unsigned char>(bytes[pos]);
  if (b < 0x80) {
    ++pos;
    return b;
  }
  std::size_t len = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 4;
  char32_t c = len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < len && pos + k < bytes.size(); ++k) {
    c = (c << 6) | (static_cast<unsigned char>(bytes[pos + k]) & 0x3F);
  }
  pos += len;
  return c;
}

std::vector<char32_t> decode(std::string_view bytes) {
  std::vector<char32_t> out;
  // A character takes at least one byte, so the byte count is enough room.
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) out.push_back(decode_at(bytes, pos));
  return out;
}

// Puts the high bits in the lead byte and six bits in each byte after it. U+00E9 becomes 0xC0 | 3
// and 0x80 | 0x29, that is C3 A9. The code point is not checked.
void append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string encode(const std::u32string_view chars) {
  std::string out;
  out.reserve(chars.size());
  for (char32_t c : chars) append(out, c);
  return out;
}

std::string to_valid(std::string_view bytes) {
  if (is_valid(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Take the longest prefix of at most four bytes that is one well-formed character.
    std::size_t len = 1;
    while (len <= 4 && i + len <= bytes.size() && !is_valid(bytes.substr(i, len))) ++len;
    // The loop stops at the shortest valid prefix, which is one character; running past four bytes
    // or the end means none starts here.
    if (len <= 4 && i + len <= bytes.size()) {
      out.append(bytes.substr(i, len));
      i += len;
    } else {
      // These bytes are U+FFFD. Only one input byte is dropped, so a bad sequence can give several
      // marks: E2 82 before "x" gives two, and "x" survives.
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

std::size_t length(std::string_view bytes) {
  std::size_t count = 0;
  // Each well-formed character has exactly one byte that is not a continuation, so counting those
  // counts characters.
  for (char b : bytes) count += !is_continuation(static_cast<unsigned char>(b));
  return count;
}

}  // namespace tarnel::utf8
