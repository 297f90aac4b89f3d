#pragma once
// White space of template texts: the Unicode White_Space property, read from UTF-8 that may be
// malformed (a malformed byte is simply not white space).

#include <cstddef>
#include <string_view>

namespace tarnel::layout {

/// The byte length of the white-space character that starts at `pos`, or 0.
std::size_t white_space_at(std::string_view text, std::size_t pos);

/// The byte length of the white-space character that ends right before `end`, or 0.
std::size_t white_space_before(std::string_view text, std::size_t end);

/// The offset of the first white-space character, or the text's size.
std::size_t find_white_space(std::string_view text);

std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);
std::string_view trim(std::string_view text);

}  // namespace tarnel::layout
