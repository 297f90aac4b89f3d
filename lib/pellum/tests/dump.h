#pragma once
// Compact one-line forms of tokens and of what the parser reports, so a test states a whole result
// in one string.

#include <span>
#include <string>
#include <string_view>

#include "parser.h"
#include "pellum/pellum.h"
#include "token_stream.h"

namespace pellum::testing {

/// `UserString("a") NewLine UserComment("# x\r")`
std::string dump(std::span<const PellumToken> tokens);

/// What the parser reports for a body, as
/// `Paragraph[Text("a ") Bold[Italic[Text("b")]]] Heading2[] List[Item[Code("x")]] Comment`,
/// or "error: " and the message of the first failure.
std::string dump_parse(std::string_view body);
/// The same for a token list made elsewhere.
std::string dump_parse(std::span<const PellumToken> tokens);
/// The same for one parse step, such as &PellumParser::parse_inline, from where `stream` stands.
std::string dump_step(PellumTokenStream& stream, tarnel::Status (PellumParser::*step)());

}  // namespace pellum::testing
