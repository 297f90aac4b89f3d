#pragma once
// Open documents and positions in them. The protocol counts a position's character in the code units of
// the encoding agreed at initialisation (UTF-16 unless the client offers UTF-8); texts are held as UTF-8
// bytes. Lines end at LF, CR LF or a lone CR, as the protocol says.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarnel::lsp {

enum class Encoding { Utf16, Utf8 };

struct Position {
  std::size_t line = 0;
  std::size_t character = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

struct Range {
  Position start;
  Position end;
  friend bool operator==(const Range&, const Range&) = default;
};

/// The byte offset of `position` in `text`. A character past the end of its line means the line's end, a
/// line past the last the end of the text; a UTF-16 position inside a surrogate pair means the start of
/// the character.
std::size_t offset_at(std::string_view text, Position position, Encoding encoding);

/// The position of the byte offset `offset` (clamped to the text; inside a character, its start).
Position position_at(std::string_view text, std::size_t offset, Encoding encoding);

/// The code units of `bytes` (UTF-8, any byte that starts no valid character counting as one unit).
std::size_t code_units(std::string_view bytes, Encoding encoding);

/// The byte offset where line `line` (from 0) starts, or nothing past the last line.
std::optional<std::size_t> line_start(std::string_view text, std::size_t line);

/// Replaces `range` of `text` with `replacement`: the incremental change of a didChange.
void apply_change(std::string& text, const Range& range, std::string_view replacement, Encoding encoding);

}  // namespace tarnel::lsp
