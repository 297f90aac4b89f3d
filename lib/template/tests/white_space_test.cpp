#include "white_space.h"

#include <gtest/gtest.h>

namespace tarnel::templates {
namespace {

TEST(TemplateWhiteSpace, TrimsUnicodeWhiteSpaceAndNothingElse) {
  const struct {
    std::string_view text;
    std::string_view trimmed;
  } cases[] = {
      {" \t\r\n\v\f x \t\r\n", "x"},
      {"\xC2\x85\xC2\xA0x\xE2\x80\xA8\xE3\x80\x80", "x"},    // next line, no-break space, line separator
      {"\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"},  // zero-width space is not white space
      // Malformed bytes are not white space, and reading them never runs past the text.
      {"\xE3\x80", "\xE3\x80"},                                // a cut-off ideographic space
      {" \x80 ", "\x80"},                                      // a stray continuation byte
      {"\xE0\x80\xA0", "\xE0\x80\xA0"},                        // an overlong blank
      {"\xC0\xA0", "\xC0\xA0"},
      {"\xED\xA0\x80", "\xED\xA0\x80"},                        // a surrogate
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(trim(c.text), c.trimmed) << c.text;
}

TEST(TemplateWhiteSpace, FindsTheFirstWhiteSpaceCharacter) {
  EXPECT_EQ(find_white_space("for x"), 3u);
  EXPECT_EQ(find_white_space("if\xE3\x80\x80x"), 2u);
  EXPECT_EQ(find_white_space("endif"), 5u);
  EXPECT_EQ(find_white_space(""), 0u);
}

}  // namespace
}  // namespace tarnel::templates
