/*
 * Checks that make_text_map sorts by key and leaves the last text written for each key, and that
 * find_text then finds those texts. Small literal maps cover the order and duplicate cases, and a
 * generated one covers size.
 */
#include "tarnel/text_map.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnel {
namespace {

// An empty key shows as a bare "=4", so it stays visible in the expected strings.
std::string dump(const TextMap& map) {
  std::string out;
  for (const auto& [key, text] : map) out += key + "=" + text + " ";
  return out;
}

TEST(TextMap, SortsByKeyInByteOrderAndKeepsTheLastTextWrittenForAKey) {
  struct Case {
    TextMap pairs;
    const char* expected;
  };
  const Case cases[] = {
      {{{"b", "1"}, {"a", "2"}, {"b", "3"}, {"", "4"}, {"a", "5"}, {"b", "6"}}, "=4 a=5 b=6 "},
      {{{"a", "1"}, {"b", "2"}, {"c", "3"}}, "a=1 b=2 c=3 "},
      // Sorted, but with a key twice in a row.
      {{{"a", "1"}, {"b", "2"}, {"b", "3"}, {"c", "4"}}, "a=1 b=3 c=4 "},
      // Bytes above 0x7F come after ASCII.
      {{{"\xC3\xA9", "1"}, {"z", "2"}, {"A", "3"}}, "A=3 z=2 \xC3\xA9=1 "},
      {{}, ""},
  };
  // Taken by copy because make_text_map changes the pairs in place and the table is const.
  for (Case c : cases) {
    make_text_map(c.pairs);
    EXPECT_EQ(dump(c.pairs), c.expected);
  }
}

TEST(TextMap, KeepsTheLastTextOfEveryKeyInALargeMap) {
  constexpr std::size_t kKeys = 40;
  TextMap pairs;
  for (std::size_t i = 0; i < kKeys; ++i) {
    std::string key = "k";
    // 7 and 40 share no factor, so (i * 7) % 40 hits each number from 0 to 39 once, out of order:
    // k100, k107, k114. Starting at 100 gives all keys the same length.
    key += std::to_string(100 + (i * 7) % kKeys);
    pairs.emplace_back(key, "first");
    pairs.emplace_back(key, "second");
  }
  make_text_map(pairs);
  ASSERT_EQ(pairs.size(), kKeys);
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i > 0) {
      // Strictly less also rules out a key left in twice.
      EXPECT_LT(pairs[i - 1].first, pairs[i].first);
    }
    EXPECT_EQ(pairs[i].second, "second");
  }
}

TEST(TextMap, FindsTextsByKey) {
  TextMap map = {{"z", "last"}, {"author", "Ann"}, {"m", ""}};
  // The literal above is unsorted, and find_text needs sorted keys.
  make_text_map(map);
  ASSERT_NE(find_text(map, "author"), nullptr);
  EXPECT_EQ(*find_text(map, "author"), "Ann");
  EXPECT_EQ(*find_text(map, "m"), "");
  EXPECT_EQ(find_text(map, "a"), nullptr);
  EXPECT_EQ(find_text(map, "zz"), nullptr);
  EXPECT_EQ(find_text(TextMap(), ""), nullptr);
}

}  // namespace
}  // namespace tarnel
