#pragma once
// A second, deliberately plain implementation of Pellum for the fuzz target to compare against: the
// language's rules written down one by one, recursing where the grammar nests, and producing the HTML
// as it parses. Only for the short inputs of fuzzing.

#include <string>
#include <string_view>

#include "tarnel/result.h"

namespace tarnel::fuzz {

/// The HTML of a body, or the message the language fails with.
Result<std::string> model_pellum_to_html(std::string_view body);

}  // namespace tarnel::fuzz
