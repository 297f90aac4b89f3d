/*
 * Converts between byte offsets in a text and positions made of a line and a count of code units,
 * and applies ranged edits through that conversion. Lines end at LF, CR or CR LF, and both
 * directions walk the text from its first byte. One helper decides how many bytes a character
 * spans, another how many units it counts for. A byte that starts no valid character still
 * advances one byte and counts one unit, so malformed text cannot stall a loop.
 */
#include "tarnel/lsp/text.h"

#include <cstdint>

namespace tarnel::lsp {
namespace {

// The length in bytes of the valid UTF-8 character at the start of `bytes` (non-empty), or 0.
std::size_t character_length(std::string_view bytes) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  std::uint32_t value = 0;
  if (lead < 0x80) return 1;
  // C0 and C1 could only begin overlong two-byte forms, so they fall through to 0 and the overlong
  // test below needs no case for length 2.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
  } else {
    return 0;
  }
  if (bytes.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(i) & 0x3F);
  }
  // E0 80 80 decodes to 0 and is overlong; ED A0 80 decodes to 0xD800, a surrogate.
  const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
  const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
  if (overlong || surrogate || value > 0x10FFFF) return 0;
  return length;
}

// The units one character of `length` bytes takes (an invalid byte: one unit, as its replacement).
std::size_t units_of(std::size_t length, Encoding encoding) {
  if (encoding == Encoding::Utf8) return length == 0 ? 1 : length;
  return length == 4 ? 2 : 1;
}

// The end of the line that starts at `start`, before its line break.
std::size_t line_end(std::string_view text, std::size_t start) {
  std::size_t at = start;
  while (at < text.size() && text[at] != '\n' && text[at] != '\r') ++at;
  return at;
}

}  // namespace

std::optional<std::size_t> line_start(std::string_view text, std::size_t line) {
  std::size_t at = 0;
  for (std::size_t seen = 0; seen < line; ++seen) {
    at = line_end(text, at);
    if (at == text.size()) return std::nullopt;
    // compare stops at the end of the text, so a CR as the last byte counts as a break of one
    // byte.
    at += text.compare(at, 2, "\r\n") == 0 ? 2 : 1;
  }
  return at;
}

std::size_t code_units(std::string_view bytes, Encoding encoding) {
  std::size_t units = 0;
  while (!bytes.empty()) {
    const std::size_t length = character_length(bytes);
    units += units_of(length, encoding);
    bytes.remove_prefix(length == 0 ? 1 : length);
  }
  return units;
}

std::size_t offset_at(std::string_view text, Position position, Encoding encoding) {
  const std::optional<std::size_t> start = line_start(text, position.line);
  if (!start) return text.size();
  const std::size_t end = line_end(text, *start);
  std::size_t at = *start;
  std::size_t units = 0;
  while (at < end) {
    const std::size_t length = character_length(text.substr(at, end - at));
    const std::size_t step = units_of(length, encoding);
    // A position inside a character falls back to its start: in "a😀b" with UTF-16, character 2
    // gives byte 1, since 1 + 2 > 2.
    if (units + step > position.character) break;
    units += step;
    at += length == 0 ? 1 : length;
  }
  return at;
}

Position position_at(std::string_view text, std::size_t offset, Encoding encoding) {
  if (offset > text.size()) offset = text.size();
  Position position;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = line_end(text, start);
    if (offset <= end || end == text.size()) break;
    const std::size_t next = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    if (offset < next) {  // inside a CR LF: the end of the line
      offset = end;
      break;
    }
    start = next;
    ++position.line;
  }
  // Inside a character: its start.
  std::size_t at = start;
  std::size_t units = 0;
  while (at < offset) {
    const std::size_t length = character_length(text.substr(at));
    const std::size_t bytes = length == 0 ? 1 : length;
    if (at + bytes > offset) break;
    units += units_of(length, encoding);
    at += bytes;
  }
  position.character = units;
  return position;
}

void apply_change(std::string& text, const Range& range, std::string_view replacement, Encoding encoding) {
  std::size_t start = offset_at(text, range.start, encoding);
  std::size_t end = offset_at(text, range.end, encoding);
  // With a reversed range, end - start would wrap around, being unsigned.
  if (end < start) std::swap(start, end);
  text.replace(start, end - start, replacement);
}

}  // namespace tarnel::lsp
