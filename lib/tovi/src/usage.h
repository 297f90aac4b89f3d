#pragma once
// The usage and version texts, derived from the declarations.

#include <string>
#include <string_view>
#include <vector>

#include "tarnel/result.h"
#include "tovi/tovi.h"

namespace tovi {

/// One line "-x --name name[ DATA]" plus padding, two spaces and the description per declaration,
/// longest entry first; entries of equal length come in reverse declaration order.
tarnel::Result<std::string> usage_text(const std::vector<ArgumentSpec>& specs);

/// "NAME v.VERSION".
std::string version_text(std::string_view program_name, std::string_view program_version);

}  // namespace tovi
