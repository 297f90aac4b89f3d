#pragma once
// Paths name values in the context: one of the four "@" keywords, or steps separated by ".".

#include <vector>

#include "lexer.h"
#include "program.h"
#include "tarnel/result.h"

namespace tarnel::templates {

/// Parses the path at `text` of `source` and appends its steps to `steps`. A path that begins
/// with "@" must be a keyword; "a..b" has three steps and an empty path has one empty step.
Result<Path, CompileFault> parse_path(std::string_view source, Slice text, std::vector<Step>& steps);

}  // namespace tarnel::templates
