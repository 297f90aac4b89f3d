#pragma once
// Token texts to the values they stand for.

#include <cstdint>
#include <string_view>

#include "tarnel/result.h"

namespace vkd {

/// "true" or "false"; anything else fails with "Received an unknown boolean string.".
tarnel::Result<bool> parse_boolean(std::string_view text);

/// Decimal digits as an unsigned 64-bit number. Fails with "cannot parse integer from empty
/// string", "invalid digit found in string" or "number too large to fit in target type".
tarnel::Result<std::uint64_t> parse_unsigned(std::string_view text);

/// The nearest double. Values beyond the range give infinity and tiny ones round towards zero,
/// without failing. Fails with "cannot parse float from empty string" or "invalid float literal".
tarnel::Result<double> parse_float(std::string_view text);

}  // namespace vkd
