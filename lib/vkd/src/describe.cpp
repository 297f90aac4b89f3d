/*
 * Turns values into the wording that decoding errors use. describe picks a per-type function by
 * the value's kind, and invalid_type joins such a description to what was expected. The per-type
 * functions are also called directly for array elements, which have no VkdValue of their own.
 * Floats take a longer path: format_float handles NaN and infinity, then lays out the digits that
 * shortest_decimal extracts.
 */
#include "describe.h"

#include <charconv>
#include <cmath>

#include "tarnel/text.h"

namespace vkd {
namespace {

// The 3 extra bytes are the space and the two backquotes.
std::string in_backquotes(std::string_view kind, std::string_view text) {
  std::string out;
  out.reserve(kind.size() + text.size() + 3);
  out.append(kind).append(" `").append(text).push_back('`');
  return out;
}

// A finite number as its digits d1 d2 ... and the power of ten of d1.
struct Decimal {
  bool negative;
  std::string digits;
  int exponent;
};

// The shortest digits that read back as the number come from its scientific form; laying them
// out without exponent then pads with zeros ("1.2345678901234568e+20" gives
// "123456789012345680000", where the exact value would be "123456789012345683968").
Decimal shortest_decimal(double value) {
  // Large enough for any double: the shortest scientific form has at most 17 digits, as in
  // "-1.2345678901234567e-308" with 24 characters.
  char buffer[32];
  const auto written =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view text(buffer, static_cast<std::size_t>(written.ptr - buffer));
  // The sign is taken from the text, so negative zero keeps it and prints as "-0.0".
  Decimal decimal{text.front() == '-', "", 0};
  if (decimal.negative) text.remove_prefix(1);
  const std::size_t e = text.find('e');
  for (char c : text.substr(0, e)) {
    if (c != '.') decimal.digits.push_back(c);
  }
  const std::string_view exponent = text.substr(e + 1);
  // from_chars accepts a minus sign but no plus, so only the plus is stepped over: "+20" gives 20,
  // "-07" gives -7.
  const std::size_t sign = exponent.front() == '+' ? 1 : 0;
  std::from_chars(exponent.data() + sign, exponent.data() + exponent.size(), decimal.exponent);
  return decimal;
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
    // All five array kinds, the list of sections included.
    default:
      return "sequence";
  }
}

std::string describe_boolean(bool value) {
  return in_backquotes("boolean", value ? "true" : "false");
}

std::string describe_string(std::string_view text) { return "string " + tarnel::quoted(text); }

std::string describe_float(double value) {
  return in_backquotes("floating point", format_float(value));
}

std::string describe_signed(std::int64_t value) {
  return in_backquotes("integer", std::to_string(value));
}

// For integers inside arrays. 18446744073709551615 prints in full here, while describe shows a
// lone Int with those bits as -1.
std::string describe_unsigned(std::uint64_t value) {
  return in_backquotes("integer", std::to_string(value));
}

std::string format_float(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  const Decimal decimal = shortest_decimal(value);
  std::string text = decimal.negative ? "-" : "";
  const std::string& digits = decimal.digits;
  // 0.00125 has digits "125" and exponent -3, so 3 - 1 = 2 zeros follow the point.
  if (decimal.exponent < 0) {
    return text.append("0.")
        .append(static_cast<std::size_t>(-decimal.exponent - 1), '0')
        .append(digits);
  }
  // Digits before the point. 1250 has "125" and exponent 3, so whole is 4 and one zero is padded:
  // "1250.0". 12.5 has exponent 1, so "125" splits after 2 digits.
  const auto whole = static_cast<std::size_t>(decimal.exponent) + 1;
  if (digits.size() <= whole)
    return text.append(digits).append(whole - digits.size(), '0').append(".0");
  return text.append(digits, 0, whole).append(".").append(digits, whole);
}

std::string invalid_type(std::string_view description, std::string_view expected) {
  std::string out = "invalid type: ";
  out.append(description).append(", expected ").append(expected);
  return out;
}

}  // namespace vkd
