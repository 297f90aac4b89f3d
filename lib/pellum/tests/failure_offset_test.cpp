#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "pellum/pellum.h"

namespace pellum {
namespace {

// Where a failing body stops: the token the parser could not take. Each body fails (or not) exactly as
// pellum_to_html does.
TEST(PellumFailureOffset, PointsAtTheTokenTheParserCouldNotTake) {
  struct Case {
    std::string_view body;
    std::optional<std::size_t> offset;
  };
  const Case cases[] = {
      {"Fine _bold_ and *italic*\n~item\n", std::nullopt},
      {"bad (paren", 4},                                  // "(" in running text
      {"ok\nbad (paren", 7},                              // on the second line
      {"ok\r\nbad (paren", 8},                            // after CR LF
      {"é😀 (x", 7},                                      // offsets count bytes
      {"_This bold text\nnever closes_", 15},             // the line break inside the span
      {"See >(%[page][my page][/my_page])<.", 26},       // "_" where "]" must come
      {"<3 Title # comment", 9},                          // a comment inside a heading
      {"a >b", 2},                                        // ">" starting no link
      {"x <", 3},                                         // the tokens run out: the end
      {"\n\n", 0},                                        // no statements
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pellum_failure_offset(c.body), c.offset) << c.body;
    EXPECT_EQ(pellum_to_html(c.body).ok(), !c.offset.has_value()) << c.body;
  }
}

}  // namespace
}  // namespace pellum
