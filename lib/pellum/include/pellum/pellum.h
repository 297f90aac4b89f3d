#pragma once
// Pellum, the markup language of page bodies: text → tokens → an HTML fragment, the parser writing
// each statement's element as it reads it. Every failure is a message text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnel/result.h"

namespace pellum {

// ---- Tokens ----------------------------------------------------------------------------------

/// The kinds of token, in their fixed order. Their printed names are part of the messages.
enum class PellumTokenKind : std::uint8_t {
  NewLine,        // LF, CR LF, or a lone CR
  Squiggly,       // "~" where a token starts
  BoldText,       // "_"
  OpenAngle,      // "<" not followed by "3"
  LinkMarker,     // "%"
  CloseAngle,     // ">"
  ItalicText,     // "*"
  OpenSquare,     // "["
  UserString,     // a run of text characters
  ImageMarker,    // "$"
  UserComment,    // "#" up to the end of the line
  CloseSquare,    // "]"
  OpenBracket,    // "("
  CloseBracket,   // ")"
  HeadingMarker,  // "<3"
};

/// The printed name of a kind ("UserString").
std::string_view token_kind_name(PellumTokenKind kind);

struct PellumToken {
  PellumTokenKind kind = PellumTokenKind::NewLine;
  std::optional<std::string> text;  // present for UserString and UserComment only

  bool operator==(const PellumToken&) const = default;
};

/// False exactly for LF, CR and the markup characters # $ % ( ) * < > [ ] _.
bool is_text_char(char32_t c);

/// The tokens of a body, in source order. Fails only on the empty text.
tarnel::Result<std::vector<PellumToken>> lex_pellum(std::string_view body);

// ---- HTML ------------------------------------------------------------------------------------

/// Lexes, parses and renders a body; the first failure ends the chain with its message. A body
/// without statements (line breaks only) fails with "Statement vector cannot be empty.".
tarnel::Result<std::string> pellum_to_html(std::string_view body);

/// Where pellum_to_html of `body` stops when it fails: the byte offset of the token the parser could not
/// take, the end of the body when the tokens ran out, 0 for a body without statements. Nothing when the
/// body renders. For tools that show the place of a failure; the build's messages carry none.
std::optional<std::size_t> pellum_failure_offset(std::string_view body);

}  // namespace pellum
