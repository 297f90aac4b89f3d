/*
 * Pins the exact texts of format_float, describe and describe_unsigned. The first must give plain
 * digits without an exponent, however large or small the number; the other two name a value's kind
 * and, for scalars, its content. The same wording turns up in the decoder failures that
 * map_reader_test.cpp expects.
 */
#include "describe.h"

#include <gtest/gtest.h>

#include <limits>

namespace vkd {
namespace {

// The literal 9007199254740993.0 is already 9007199254740992.0 once it is a double, so the latter
// is the text to expect. Infinity is the one case here without a decimal point.
TEST(FormatFloat, WritesTheShortestFixedTextWithADecimalPoint) {
  const struct {
    double value;
    const char* expected;
  } cases[] = {
      {2.0, "2.0"},
      {2.5, "2.5"},
      {0.0, "0.0"},
      {0.1, "0.1"},
      {0.75, "0.75"},
      {1e22, "10000000000000000000000.0"},
      {1e-7, "0.0000001"},
      {123456789012345680000.0, "123456789012345680000.0"},
      {9007199254740993.0, "9007199254740992.0"},
      {std::numeric_limits<double>::infinity(), "inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_float(c.value), c.expected) << c.expected;
}

TEST(FormatFloat, WritesTheExtremesInFull) {
  const std::string largest = format_float(std::numeric_limits<double>::max());
  EXPECT_EQ(largest.substr(0, 17), "17976931348623157");
  EXPECT_EQ(largest.size(), 309u + 2u);  // 309 digits and ".0"
  // The smallest subnormal is about 4.94e-324. One digit is enough to tell it from its neighbours,
  // hence a lone 5 after 323 zeros.
  EXPECT_EQ(format_float(std::numeric_limits<double>::denorm_min()),
            "0." + std::string(323, '0') + "5");
}

TEST(Describe, DescribesEachValueAsOffered) {
  EXPECT_EQ(describe(VkdValue::make<VkdEntryKind::Bool>(true)), "boolean `true`");
  EXPECT_EQ(describe(VkdValue::make<VkdEntryKind::Str>("a\"b\n")), "string \"a\\\"b\\n\"");
  EXPECT_EQ(describe(VkdValue::make<VkdEntryKind::Float>(2.0)), "floating point `2.0`");
  EXPECT_EQ(describe(VkdValue::make<VkdEntryKind::Int>(5u)), "integer `5`");
  // A lone integer is offered with the bits of a signed one.
  EXPECT_EQ(describe(VkdValue::make<VkdEntryKind::Int>(18446744073709551615u)), "integer `-1`");
  EXPECT_EQ(describe(VkdValue::make<VkdEntryKind::Int>(9223372036854775808u)),
            "integer `-9223372036854775808`");
  EXPECT_EQ(describe(VkdValue::make<VkdEntryKind::IntArray>()), "sequence");
  EXPECT_EQ(describe(VkdValue::make<VkdEntryKind::SectionArray>()), "sequence");
  EXPECT_EQ(describe(VkdValue::make<VkdEntryKind::Section>()), "map");
  // These are the bits that describe showed as -1 above, read here as unsigned.
  EXPECT_EQ(describe_unsigned(18446744073709551615u), "integer `18446744073709551615`");
}

}  // namespace
}  // namespace vkd
