#pragma once
// Compact one-line forms of tokens and trees, so a test states a whole result in one string.

#include <span>
#include <string>
#include <string_view>

#include "pellum/pellum.h"

namespace pellum::testing {

/// `UserString("a") NewLine UserComment("# x\r")`
std::string dump(std::span<const PellumToken> tokens);
/// `Paragraph[Text("a ") Bold[Italic[Text("b")]]] Heading2[] List[Item[Code("x")]] Comment`
std::string dump(std::span<const PellumStatement> statements);
std::string dump(const PellumNode& node);

/// The dump of the statements of a body, or "error: " and the message of the first failure.
std::string dump_parse(std::string_view body);

}  // namespace pellum::testing
