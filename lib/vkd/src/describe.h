#pragma once
// How decoding failures describe the value that they were offered.

#include <cstdint>
#include <string>
#include <string_view>

#include "vkd/document.h"

namespace vkd {

/// A value offered on its own: `boolean `true``, `string "a"`, `floating point `2.0``,
/// `integer `5`` (an Int shows the signed number with the same bits), `sequence` or `map`.
std::string describe(const VkdValue& value);

std::string describe_boolean(bool value);
std::string describe_string(std::string_view text);
std::string describe_float(double value);
std::string describe_signed(std::int64_t value);
std::string describe_unsigned(std::uint64_t value);

/// The shortest decimal text that reads back as `value`, never in exponent form, with ".0"
/// appended when it has no "."; "inf" for infinity.
std::string format_float(double value);

/// "invalid type: DESCRIPTION, expected EXPECTED".
std::string invalid_type(std::string_view description, std::string_view expected);

}  // namespace vkd
