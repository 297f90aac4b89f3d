/*
 * Converts a token's text to a bool, an unsigned 64-bit integer or a double. The parsers share no
 * state, and each must use up the whole text: leftover characters fail instead of being ignored.
 */
#include "scalar.h"

#include <charconv>
#include <cstdlib>
#include <limits>
#include <string>
#include <system_error>

namespace vkd {
namespace {

constexpr std::string_view kUnknownBoolean = "Received an unknown boolean string.";
constexpr std::string_view kEmptyInteger = "cannot parse integer from empty string";
constexpr std::string_view kInvalidDigit = "invalid digit found in string";
constexpr std::string_view kIntegerTooLarge = "number too large to fit in target type";
constexpr std::string_view kEmptyFloat = "cannot parse float from empty string";
constexpr std::string_view kInvalidFloat = "invalid float literal";

}  // namespace

tarnel::Result<bool> parse_boolean(std::string_view text) {
  if (text == "true") return true;
  if (text == "false") return false;
  return tarnel::fail(std::string(kUnknownBoolean));
}

tarnel::Result<std::uint64_t> parse_unsigned(std::string_view text) {
  if (text.empty()) return tarnel::fail(std::string(kEmptyInteger));
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  // Leading zeros do no harm ("007" gives 7), while a sign counts as an invalid digit.
  for (char c : text) {
    if (c < '0' || c > '9') return tarnel::fail(std::string(kInvalidDigit));
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, since unsigned arithmetic would wrap silently. The maximum is
    // 18446744073709551615: after 1844674407370955161 a digit 5 passes, as (kMax - 5) / 10 is that
    // same number, but a 6 lowers the limit by one and fails.
    if (value > (kMax - digit) / 10) return tarnel::fail(std::string(kIntegerTooLarge));
    value = value * 10 + digit;
  }
  return value;
}

tarnel::Result<double> parse_float(std::string_view text) {
  if (text.empty()) return tarnel::fail(std::string(kEmptyFloat));
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // Comes before the range check because from_chars reports where it stopped even for a number out
  // of range: "1e999x" fails here and does not become infinity.
  if (stop != end) return tarnel::fail(std::string(kInvalidFloat));
  if (error == std::errc::result_out_of_range) {
    // from_chars leaves the value alone when it overflows or underflows; strtod rounds correctly
    // to infinity, to a subnormal or to zero.
    const std::string terminated(text);
    // strtod reads up to a terminating null, which a view need not have, hence the copy.
    value = std::strtod(terminated.c_str(), nullptr);
  } else if (error != std::errc()) {
    return tarnel::fail(std::string(kInvalidFloat));
  }
  return value;
}

}  // namespace vkd
