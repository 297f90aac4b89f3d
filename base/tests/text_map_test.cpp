/*
 * Checks that make_text_map() sorts and drops earlier duplicates, and that find_text() then finds
 * exact keys only.
 */
#include "tarnel/base/text_map.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnel {
namespace {

std::string dump(const TextMap& map) {
  std::string out;
  for (const auto& [key, text] : map) out += key + "=" + text + " ";
  return out;
}

// Both sorts are used: below and above the size where insertion sort hands over.
TEST(TextMap, SortsByKeyAndKeepsTheLastTextWrittenForAKey) {
  for (const std::size_t extra : {0, 40}) {
    TextMap pairs = {{"b", "1"}, {"a", "2"}, {"b", "3"}, {"", "4"}, {"a", "5"}, {"b", "6"}};
    for (std::size_t i = 0; i < extra; ++i) {
      std::string key = "k";
      // 7 and 40 share no factor, so the 40 keys are distinct but out of order: 100, 107, up to
      // 135, then 102. With both texts that makes 6 + 80 = 86 pairs, above the limit of 16.
      key += std::to_string(100 + (i * 7) % extra);
      pairs.emplace_back(key, "first");
      pairs.emplace_back(key, "second");
    }
    make_text_map(pairs);
    ASSERT_EQ(pairs.size(), 3 + extra) << extra;
    // The empty key sorts first and prints as "=4".
    EXPECT_EQ(dump(TextMap(pairs.begin(), pairs.begin() + 3)), "=4 a=5 b=6 ") << extra;
    for (std::size_t i = 3; i < pairs.size(); ++i) {
      EXPECT_LT(pairs[i - 1].first, pairs[i].first);
      EXPECT_EQ(pairs[i].second, "second");
    }
  }
}

TEST(TextMap, FindsTextsByKey) {
  TextMap map = {{"z", "last"}, {"author", "Ann"}, {"m", ""}};
  make_text_map(map);
  ASSERT_NE(find_text(map, "author"), nullptr);
  EXPECT_EQ(*find_text(map, "author"), "Ann");
  EXPECT_EQ(*find_text(map, "m"), "");
  // The search for "a" stops at "author", which is not equal; "zz" runs past the end.
  EXPECT_EQ(find_text(map, "a"), nullptr);
  EXPECT_EQ(find_text(map, "zz"), nullptr);
  EXPECT_EQ(find_text(TextMap(), ""), nullptr);
}

}  // namespace
}  // namespace tarnel
