#pragma once
// Text helpers shared by every subsystem: the quoted form of messages, Unicode white space,
// and filling "{}" placeholders of fixed message texts.

#include <initializer_list>
#include <string>
#include <string_view>

namespace tarnel {

/// The text between double quotes with backslash escapes: \" \\ \t \r \n \0, and \u{hex} for other
/// control characters, characters that are not printable and combining (Grapheme_Extend) characters.
std::string quoted(std::string_view text);

/// True for characters with the Unicode White_Space property.
bool is_white_space(char32_t c);

/// True when the UTF-8 text holds only White_Space characters (or nothing).
bool is_blank(std::string_view text);

/// Replaces each "{}" of `pattern`, from the left, with the next value. Values are inserted as
/// plain text; surplus placeholders stay as written.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values);

}  // namespace tarnel
