#pragma once
// White space of template texts: the Unicode White_Space property, read from UTF-8 that may be
// malformed (a malformed byte is simply not white space).

#include <cstddef>
#include <string_view>

namespace tarnel::templates {

/// The byte length of a white-space character outside ASCII that starts at `pos`, or 0.
std::size_t wide_white_space_at(std::string_view text, std::size_t pos);
/// The byte length of a white-space character outside ASCII that ends right before `end`, or 0.
std::size_t wide_white_space_before(std::string_view text, std::size_t end);

inline bool is_ascii_white_space(unsigned char byte) { return byte == ' ' || (byte >= 0x09 && byte <= 0x0D); }

/// The byte length of the white-space character that starts at `pos`, or 0. Plain ASCII is
/// answered inline, since trimming asks once per character.
inline std::size_t white_space_at(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return 0;
  const auto byte = static_cast<unsigned char>(text[pos]);
  if (byte < 0x80) return is_ascii_white_space(byte) ? 1 : 0;
  return wide_white_space_at(text, pos);
}

/// The byte length of the white-space character that ends right before `end`, or 0.
inline std::size_t white_space_before(std::string_view text, std::size_t end) {
  if (end == 0 || end > text.size()) return 0;
  const auto byte = static_cast<unsigned char>(text[end - 1]);
  if (byte < 0x80) return is_ascii_white_space(byte) ? 1 : 0;
  return wide_white_space_before(text, end);
}

/// The offset of the first white-space character, or the text's size.
std::size_t find_white_space(std::string_view text);

std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);
std::string_view trim(std::string_view text);

}  // namespace tarnel::templates
