/*
 * Covers quoting, white space tests and pattern filling. The quoting table holds UTF-8 bytes as
 * hex escapes and names the Unicode class behind many of the results, so it shows which characters
 * stay readable and which turn into escapes.
 */
#include "tarnel/text.h"

#include <gtest/gtest.h>

namespace tarnel {
namespace {

struct QuotedCase {
  // A C string can't carry a NUL past its end, which is why that case has a test of its own with
  // an explicit length.
  const char* input;
  const char* expected;
};

TEST(Quoted, EscapesExactlyTheSpecialCharacters) {
  const QuotedCase cases[] = {
      {"", "\"\""},
      {"plain text", "\"plain text\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"tab\there", "\"tab\\there\""},
      {"cr\rlf\n", "\"cr\\rlf\\n\""},
      {"it's", "\"it's\""},
      {"bell\x07", "\"bell\\u{7}\""},
      {"del\x7f", "\"del\\u{7f}\""},
      {"caf\xC3\xA9", "\"caf\xC3\xA9\""},                 // é stays
      {"e\xCC\x81", "\"e\\u{301}\""},                     // combining acute accent
      {"nbsp\xC2\xA0", "\"nbsp\\u{a0}\""},                // Zs other than the space
      {"zwj\xE2\x80\x8D", "\"zwj\\u{200d}\""},            // Cf
      {"line\xE2\x80\xA8sep", "\"line\\u{2028}sep\""},    // Zl
      {"pua\xEE\x80\x80", "\"pua\\u{e000}\""},            // Co
      {"\xE6\x97\xA5\xE6\x9C\xAC", "\"\xE6\x97\xA5\xE6\x9C\xAC\""},  // CJK letters stay
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},      // emoji stays
  };
  for (const auto& c : cases) EXPECT_EQ(quoted(c.input), c.expected) << c.input;
}

TEST(Quoted, EscapesNulAsBackslashZero) {
  EXPECT_EQ(quoted(std::string_view("a\0b", 3)), "\"a\\0b\"");
}

// Includes characters beyond ASCII, where the answer comes from the Unicode property: the no-break
// space counts although quoted escapes it.
TEST(WhiteSpace, FollowsTheUnicodeProperty) {
  EXPECT_TRUE(is_white_space(U' '));
  EXPECT_TRUE(is_white_space(U'\n'));
  EXPECT_TRUE(is_white_space(U'\v'));
  EXPECT_TRUE(is_white_space(U'\u00A0'));
  EXPECT_TRUE(is_white_space(U'\u2028'));
  EXPECT_TRUE(is_white_space(U'\u3000'));
  EXPECT_FALSE(is_white_space(U'x'));
  EXPECT_FALSE(is_white_space(U'\u200B'));  // zero width space is not White_Space
  EXPECT_TRUE(is_blank(""));
  // The last two bytes are one no-break space, so is_blank must decode characters instead of
  // testing bytes.
  EXPECT_TRUE(is_blank(" \t\r\n\xC2\xA0"));
  EXPECT_FALSE(is_blank("  .  "));
}

// Also fixes what happens when marks outnumber values: the spare "{}" stays in the output.
TEST(Fill, ReplacesPlaceholdersFromTheLeft) {
  EXPECT_EQ(fill("Path \"{}\" exists", {"dist/a"}), "Path \"dist/a\" exists");
  EXPECT_EQ(fill("{} v.{}", {"Tarnel", "0.2.1"}), "Tarnel v.0.2.1");
  EXPECT_EQ(fill("{}{}", {"{}", "x"}), "{}x");  // inserted text is not scanned again
  EXPECT_EQ(fill("no value {}", {}), "no value {}");
}

}  // namespace
}  // namespace tarnel
