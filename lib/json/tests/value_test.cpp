/*
 * Pins down the observable behaviour of Value: construction from C++ types, lookups, number text,
 * shared copies, JSON output and equality. Many cases use to_json or the queries to look at a
 * value built just before, so a fault in those shows up in several tests. The last test repeats
 * building, comparing, writing and destroying on a tree a million levels deep.
 */
#include "tarnel/json/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tarnel::json {
namespace {

TEST(JsonValue, BuildsEveryKindAndAnswersItsQueries) {
  EXPECT_EQ(Value().kind(), Kind::Null);
  EXPECT_EQ(Value(nullptr).kind(), Kind::Null);
  EXPECT_TRUE(Value(true).as_bool());
  EXPECT_FALSE(Value(false).as_bool());
  EXPECT_EQ(Value(7).kind(), Kind::Number);
  EXPECT_EQ(Value(std::string("text")).as_string(), "text");
  EXPECT_EQ(Value("literal").kind(), Kind::String);
  EXPECT_EQ(Value(std::string_view("view")).as_string(), "view");

  // The implicit constructors turn an int, a literal and nullptr into elements of one vector.
  const Value array = Value::array({1, "two", nullptr});
  ASSERT_EQ(array.size(), 3u);
  EXPECT_EQ(array.elements()[1].as_string(), "two");
  EXPECT_EQ(array.at(2)->kind(), Kind::Null);
  EXPECT_EQ(array.at(3), nullptr);

  // Queries for the wrong kind answer empty instead of failing.
  EXPECT_FALSE(Value("x").as_bool());
  EXPECT_EQ(Value(1).as_string(), "");
  EXPECT_TRUE(Value("x").elements().empty());
  EXPECT_TRUE(array.members().empty());
  EXPECT_EQ(array.find("0"), nullptr);
  EXPECT_EQ(Value("x").at(0), nullptr);
}

TEST(JsonValue, PrintsNumbersAsDecimalText) {
  struct Case {
    Value number;
    const char* text;
  } cases[] = {
      {Value(0), "0"},
      {Value(-12), "-12"},
      {Value(std::size_t{3}), "3"},
      {Value(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
      {Value(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      {Value(0.5), "0.5"},
      {Value(-2.25), "-2.25"},
      {Value(0.1), "0.1"},
      {Value(3.0), "3"},
  };
  // The double 3.0 prints as "3", so the text does not tell a whole double from an integer.
  for (const auto& c : cases) EXPECT_EQ(c.number.number_text(), c.text) << c.text;
}

TEST(JsonValue, KeepsIntegersExactAndDropsNonFiniteNumbers) {
  // This is 2^53 + 1, the first positive integer a double cannot hold; a detour through double
  // would give 9007199254740992.
  EXPECT_EQ(Value(std::int64_t{9007199254740993}).as_int64(), 9007199254740993);
  EXPECT_EQ(Value(2.0).as_int64(), 2);
  EXPECT_EQ(Value(2.5).as_int64(), std::nullopt);
  // 2^64 - 1 lies above INT64_MAX, so there is no answer rather than a wrapped -1.
  EXPECT_EQ(Value(std::numeric_limits<std::uint64_t>::max()).as_int64(), std::nullopt);
  EXPECT_EQ(Value(std::nan("")).kind(), Kind::Null);
  EXPECT_EQ(Value(std::numeric_limits<double>::infinity()).kind(), Kind::Null);
}

TEST(JsonObject, SortsKeysByBytesAndKeepsTheLastOfEqualKeys) {
  const Value object = Value::object({
      {"b", 1},
      {"\xC3\xA9", 2},  // bytes above 0x7F sort after every ASCII key
      {"a", 3},
      {"B", 4},
      {"b", 5},
      {"", 6},
  });
  // Byte order puts the empty key first, then 0x42, 0x61, 0x62 and 0xC3. Six members went in and
  // five remain, because the second "b" replaced the first.
  const std::vector<std::string_view> expected_keys{"", "B", "a", "b", "\xC3\xA9"};
  EXPECT_EQ(object.keys(), expected_keys);
  EXPECT_EQ(object.find("b")->as_int64(), 5);
  EXPECT_EQ(object.find("")->as_int64(), 6);
  // With five members find scans from the front; its binary search starts above eight, so this
  // test does not reach it.
  EXPECT_EQ(object.find("c"), nullptr);
  EXPECT_EQ(object.to_json(), "{\"\":6,\"B\":4,\"a\":3,\"b\":5,\"\xC3\xA9\":2}");
}

TEST(JsonObject, BuildsFromAStringMap) {
  TextMap map{{"z", "last"}, {"author", "Ann"}, {"m", ""}};
  make_text_map(map);
  const Value object = Value::object_of_strings(map);
  EXPECT_EQ(object.to_json(), R"({"author":"Ann","m":"","z":"last"})");
  EXPECT_EQ(Value::object_of_strings({}).to_json(), "{}");
}

TEST(JsonValue, CopiesShareTheirPayload) {
  const Value listing = Value::array({Value::object({{"url", "/a"}}), Value::object({{"url", "/b"}})});
  const Value text(std::string(1000, 'x'));
  const Value listing_copy = listing;
  const Value text_copy = text;
  // Equal data pointers show that the copy refers to the same payload; equal contents alone would
  // also hold for a deep copy.
  EXPECT_EQ(listing_copy.elements().data(), listing.elements().data());
  EXPECT_EQ(text_copy.as_string().data(), text.as_string().data());

  // A copy is moved from, so listing keeps its own reference for the comparison below.
  Value moved_from = listing;
  const Value target = std::move(moved_from);
  EXPECT_EQ(target.elements().data(), listing.elements().data());
  EXPECT_TRUE(moved_from.is_null());  // NOLINT(bugprone-use-after-move): the state is specified
}

TEST(JsonValue, WritesCompactJson) {
  const Value value = Value::object({
      {"list", Value::array({true, false, nullptr, 1.5, Value::array({}), Value::object({})})},
      {"text", "quote \" backslash \\ line\nbell\x07"},
  });
  EXPECT_EQ(value.to_json(),
            R"({"list":[true,false,null,1.5,[],{}],"text":"quote \" backslash \\ line\nbell\u0007"})");
}

TEST(JsonValue, ComparesDeeplyAndNumbersByValue) {
  // The literals 1, 1u and 1.0 are stored as signed, unsigned and double, so equality has to look
  // past the representation.
  EXPECT_EQ(Value(1), Value(1u));
  EXPECT_EQ(Value(1), Value(1.0));
  // Both have the same 64 bits, so comparing raw storage would call them equal. The unsigned one
  // has no int64 value, and the other is not unsigned, hence the answer is false.
  EXPECT_NE(Value(-1), Value(std::numeric_limits<std::uint64_t>::max()));
  EXPECT_NE(Value(1), Value("1"));
  EXPECT_NE(Value(), Value(false));
  const auto build = [](const char* leaf) {
    return Value::object({{"a", Value::array({1, Value::object({{"b", leaf}})})}});
  };
  // Each call builds its own payloads, so the shortcut for shared payloads does not apply and the
  // comparison walks down to the leaf.
  EXPECT_EQ(build("x"), build("x"));
  EXPECT_NE(build("x"), build("y"));
  EXPECT_NE(Value::array({1}), Value::array({1, 2}));
  EXPECT_NE(Value::object({{"a", 1}}), Value::object({{"b", 1}}));
}

// Nesting far deeper than any real context: building, comparing, writing and destroying must not
// recurse once per level.
TEST(JsonValue, HandlesVeryDeepNestingWithoutRecursion) {
  // Being even, it gives 500,000 levels of each container. The expected text is 4 + 1,000,000 +
  // 3,000,000 = 4,000,004 characters.
  constexpr int kDepth = 1'000'000;
  const auto build = [] {
    Value deep;
    for (int i = 0; i < kDepth; ++i) {
      // The vector copies its element out of the initializer list, but a copy only shares the
      // payload, so a step costs the same at any depth.
      deep = (i % 2 == 0) ? Value::array({std::move(deep)}) : Value::object({{"k", std::move(deep)}});
    }
    return deep;
  };
  Value deep = build();
  const Value twin = build();  // built apart, so equality has to walk every level
  EXPECT_EQ(twin, deep);
  // "[...]" around every array level, "{"k":...}" around every object level, "null" inside.
  EXPECT_EQ(deep.to_json().size(), 4u + 2u * (kDepth / 2) + 6u * (kDepth / 2));
  const Value copy = deep;
  // This drops one of two references and takes nothing apart. The tree is dismantled when copy is
  // destroyed at the end of the test, which would overflow the stack if it recursed per level.
  deep = Value();  // the copy still holds the whole tree
  EXPECT_EQ(copy.size(), 1u);
}

}  // namespace
}  // namespace tarnel::json
