#pragma once
// UTF-8 decoding and encoding. Every text in the program is UTF-8. The lexers walk the bytes
// without decoding (every character they act on is ASCII) and count characters only where a
// message shows a position.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarnel::utf8 {

/// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool is_valid(std::string_view bytes);

/// Decodes the scalar value that starts at `pos` and advances `pos` past it.
/// The input must be valid UTF-8 and `pos` must be before its end.
char32_t decode_at(std::string_view bytes, std::size_t& pos);

/// Decodes a whole valid UTF-8 text into its scalar values.
std::vector<char32_t> decode(std::string_view bytes);

/// Appends the UTF-8 form of one scalar value.
void append(std::string& out, char32_t c);

/// Encodes a sequence of scalar values.
std::string encode(const std::u32string_view chars);

/// The text with every ill-formed sequence replaced by U+FFFD, for showing byte strings such as file names.
std::string to_valid(std::string_view bytes);

/// The number of scalar values in a valid UTF-8 text.
std::size_t length(std::string_view bytes);

}  // namespace tarnel::utf8
