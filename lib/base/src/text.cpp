/*
 * Quotes text for messages, tests for white space and fills "{}" patterns. quoted and is_blank
 * step through UTF-8 with utf8::decode_at, which moves their position forward, and ask ICU about
 * characters outside the ASCII shortcuts. Neither validates its input, so callers should pass
 * well-formed UTF-8.
 */
#include "tarnel/text.h"

#include <unicode/uchar.h>

#include "tarnel/utf8.h"

namespace tarnel {
namespace {

bool is_printable(char32_t c) {
  // ICU puts the plain space in U_SPACE_SEPARATOR as well, so it must be accepted before the
  // switch rejects that class.
  if (c == U' ') return true;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
      return false;
    default:
      return true;
  }
}

bool is_grapheme_extend(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_GRAPHEME_EXTEND) != 0;
}

void append_unicode_escape(std::string& out, char32_t c) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u{";
  bool started = false;
  // Six hex digits, from bit 20 down, cover code points up to U+10FFFF.
  for (int shift = 20; shift >= 0; shift -= 4) {
    const unsigned digit = (c >> shift) & 0xF;
    if (digit != 0 || started || shift == 0) {
      out.push_back(kHex[digit]);
      started = true;
    }
  }
  out.push_back('}');
}

}  // namespace

std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    // Plain printable ASCII is the common case and needs no Unicode lookup.
    if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\') {
      out.push_back(static_cast<char>(byte));
      ++pos;
      continue;
    }
    const char32_t c = utf8::decode_at(text, pos);
    switch (c) {
      case U'"': out += "\\\""; break;
      case U'\\': out += "\\\\"; break;
      case U'\t': out += "\\t"; break;
      case U'\r': out += "\\r"; break;
      case U'\n': out += "\\n"; break;
      case U'\0': out += "\\0"; break;
      default:
        // An extending character such as U+0301 would merge with the character before it on
        // display, so it is escaped even though it counts as printable.
        if (!is_printable(c) || is_grapheme_extend(c)) {
          append_unicode_escape(out, c);
        } else {
          utf8::append(out, c);
        }
    }
  }
  out.push_back('"');
  return out;
}

bool is_white_space(char32_t c) {
  // The range 0x09 to 0x0D covers tab, line feed, vertical tab, form feed and carriage return.
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE) != 0;
}

bool is_blank(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (!is_white_space(utf8::decode_at(text, pos))) return false;
  }
  return true;
}

// Values replace the marks from left to right. Marks beyond the last value stay as "{}", and
// values beyond the last mark are ignored.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values) {
  std::string out;
  out.reserve(pattern.size() + 32);
  auto next = values.begin();
  std::size_t pos = 0;
  while (pos < pattern.size()) {
    const std::size_t mark = pattern.find("{}", pos);
    if (mark == std::string_view::npos || next == values.end()) {
      out.append(pattern.substr(pos));
      break;
    }
    out.append(pattern.substr(pos, mark - pos));
    // Only the pattern is searched, so a "{}" inside an inserted value is left alone.
    out.append(*next++);
    pos = mark + 2;
  }
  return out;
}

}  // namespace tarnel
