/*
 * Checks the validator on well-formed and malformed bytes, then a round trip through decode and
 * encode, then the repair of bad bytes. The malformed list has a sample for each reason to refuse
 * a sequence, from truncation to surrogates.
 */
#include "tarnel/utf8.h"

#include <gtest/gtest.h>

namespace tarnel::utf8 {
namespace {

TEST(Utf8, ValidatesWellFormedText) {
  EXPECT_TRUE(is_valid(""));
  // At 44 bytes this takes one 32-byte step and then 12 single ones.
  EXPECT_TRUE(is_valid("ascii only, long enough to use the fast path"));
  EXPECT_TRUE(is_valid("caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80"));
  EXPECT_TRUE(is_valid("\xF4\x8F\xBF\xBF"));  // U+10FFFF
}

TEST(Utf8, RejectsMalformedText) {
  const char* bad[] = {
      "\x80",              // lone continuation
      "\xC3",              // truncated
      "\xC0\xAF",          // overlong
      "\xE0\x80\xAF",      // overlong
      "\xED\xA0\x80",      // surrogate
      "\xF4\x90\x80\x80",  // above U+10FFFF
      "\xFF",
      "abcdefgh\xC3(",     // bad continuation after the fast path
  };
  for (const char* text : bad) EXPECT_FALSE(is_valid(text)) << text;
}

TEST(Utf8, DecodesAndEncodesRoundTrip) {
  // One character each of one, two, three and four bytes: ten bytes, four characters.
  const std::string text = "a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80";
  const auto chars = decode(text);
  ASSERT_EQ(chars.size(), 4u);
  EXPECT_EQ(chars[1], U'\u00E9');
  EXPECT_EQ(chars[3], U'\U0001F600');
  EXPECT_EQ(encode(std::u32string(chars.begin(), chars.end())), text);
  EXPECT_EQ(length(text), 4u);
}

TEST(Utf8, ReplacesIllFormedBytesForDisplay) {
  EXPECT_EQ(to_valid("plain"), "plain");
  EXPECT_EQ(to_valid("caf\xE9.epellum"), "caf\xEF\xBF\xBD.epellum");
  // The whole character stays; FF and the cut-off C3 become one replacement mark each.
  EXPECT_EQ(to_valid("\xC3\xA9\xFF\xC3"), "\xC3\xA9\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_TRUE(is_valid(to_valid("\xED\xA0\x80x")));
}

}  // namespace
}  // namespace tarnel::utf8
