/*
 * Builds the wording of type errors: describe picks a phrase by the value's kind, and invalid_type
 * joins such a phrase with what was expected. Numbers are turned into text first, floating-point
 * ones through format_float, and then put in backquotes behind their kind.
 */
#include "describe.h"

#include <charconv>
#include <cmath>

#include "tarnel/base/text.h"

namespace vkd {
namespace {

std::string in_backquotes(std::string_view kind, std::string_view text) {
  std::string out;
  // The 3 covers the space and the two backquotes.
  out.reserve(kind.size() + text.size() + 3);
  out.append(kind).append(" `").append(text).push_back('`');
  return out;
}

}  // namespace

std::string describe(const VkdValue& value) {
  switch (value.kind()) {
    case VkdEntryKind::Bool:
      return describe_boolean(value.as<VkdEntryKind::Bool>());
    case VkdEntryKind::Str:
      return describe_string(value.as<VkdEntryKind::Str>());
    case VkdEntryKind::Float:
      return describe_float(value.as<VkdEntryKind::Float>());
    case VkdEntryKind::Int:
      // C++20 conversion is modular: values above the signed range show as negative numbers.
      return describe_signed(static_cast<std::int64_t>(value.as<VkdEntryKind::Int>()));
    case VkdEntryKind::Section:
      return "map";
    case VkdEntryKind::Comment:
      return "unit";
    // Arrays, whether of scalars or of sections, end here without a look at their elements.
    default:
      return "sequence";
  }
}

std::string describe_boolean(bool value) { return in_backquotes("boolean", value ? "true" : "false"); }

std::string describe_string(std::string_view text) { return "string " + tarnel::quoted(text); }

std::string describe_float(double value) { return in_backquotes("floating point", format_float(value)); }

std::string describe_signed(std::int64_t value) { return in_backquotes("integer", std::to_string(value)); }

// Differs from describe_signed from 2^63 up: with all 64 bits set this shows 18446744073709551615,
// where describe shows -1.
std::string describe_unsigned(std::uint64_t value) {
  return in_backquotes("integer", std::to_string(value));
}

// The shortest digits that read back as the value come from the scientific form; they are then
// laid out without exponent, padded with zeros ("1.2345678901234568e+20" becomes
// "123456789012345680000", not the exact "123456789012345683968").
std::string format_float(double value) {
  // NaN and the infinities must leave here, as their text has no exponent for the parsing below to
  // find.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const std::size_t e = scientific.find('e');
  std::string_view mantissa = scientific.substr(0, e);
  int exponent = 0;
  // from_chars accepts a minus sign but not a plus, so a plus is stepped over.
  std::from_chars(scientific.data() + e + 1 + (scientific[e + 1] == '+'), scientific.data() + scientific.size(),
                  exponent);
  std::string text;
  if (mantissa.front() == '-') {
    text.push_back('-');
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (char c : mantissa) {
    if (c != '.') digits.push_back(c);
  }
  if (exponent < 0) {
    // For 0.00125 the scientific form is "1.25e-03": exponent -3 gives two zeros after the point,
    // then the digits 125.
    text.append("0.").append(static_cast<std::size_t>(-exponent - 1), '0').append(digits);
    return text;
  }
  // Number of digits before the point: "1.2345e+03" has whole = 4 and becomes "1234.5", while
  // "2e+00" has whole = 1 and becomes "2.0".
  const auto whole = static_cast<std::size_t>(exponent) + 1;
  if (digits.size() <= whole) {
    text.append(digits).append(whole - digits.size(), '0').append(".0");
  } else {
    text.append(digits, 0, whole).append(".").append(digits, whole);
  }
  return text;
}

std::string invalid_type(std::string_view description, std::string_view expected) {
  std::string out = "invalid type: ";
  out.append(description).append(", expected ").append(expected);
  return out;
}

}  // namespace vkd
