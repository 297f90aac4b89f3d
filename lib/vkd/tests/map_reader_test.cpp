/*
 * Pins how a parsed document is decoded into strings, lists and maps, and which message each
 * mismatch gives. Texts go through read_vkd, so lexer, parser and reader run together, and a
 * reader then hands out keys and values in turn. A key has to be read before its value, and a
 * value can be taken once. The order of failures is part of the contract as well: which stage
 * reports first, and that an empty section is refused when it is opened, before its type can be
 * found wrong.
 */
#include "vkd/map_reader.h"

#include <gtest/gtest.h>

#include "dump.h"
#include "vkd/vkd.h"

namespace vkd {
namespace {

using testing::dump;

// Selects the reader method that read_first calls; Skip stands for skip_value, which has no value
// to dump.
enum class Shape { String, StringList, StringMap, StringMapList, Skip };

// Reads the first key of `text` with `shape` and dumps the value or the failure.
std::string read_first(const std::string& text, Shape shape) {
  auto reader = read_vkd(text);
  if (!reader) return "error: " + reader.error();
  // Moves the reader onto the first entry that is not a comment. The value methods below fail
  // unless a key has been read.
  if (!reader->read_key()) return "no key";
  switch (shape) {
    case Shape::String:
      return dump(reader->read_string());
    case Shape::StringList:
      return dump(reader->read_string_list());
    case Shape::StringMap:
      return dump(reader->read_string_map());
    case Shape::StringMapList:
      return dump(reader->read_string_map_list());
    case Shape::Skip: {
      auto skipped = reader->skip_value();
      return skipped ? "skipped" : "error: " + skipped.error();
    }
  }
  return "?";
}

struct DecodeCase {
  const char* value;  // written after "v" >~<
  const char* expected;
};

// Taking the array by reference lets the compiler deduce the number of cases, so a table can grow
// without a count to maintain.
template <std::size_t N>
void check(Shape shape, const DecodeCase (&cases)[N]) {
  for (const auto& c : cases) {
    // Every case is a whole document with the single key v, and the value runs to the end of the
    // text.
    EXPECT_EQ(read_first(std::string("\"v\" >~< ") + c.value, shape), c.expected) << c.value;
  }
}

// Nothing is converted to a string: numbers and booleans are refused with a message that shows
// them as the decoder sees them, so 2. appears as 2.0 and the largest unsigned integer as -1. An
// empty section is the exception, as opening it fails before there is a map to complain about.
TEST(ReadString, AcceptsOnlyAString) {
  const DecodeCase cases[] = {
      {"\"abc\"", "\"abc\""},
      {"5", "error: invalid type: integer `5`, expected a string"},
      {"18446744073709551615", "error: invalid type: integer `-1`, expected a string"},
      {"true", "error: invalid type: boolean `true`, expected a string"},
      {"2.", "error: invalid type: floating point `2.0`, expected a string"},
      {"10000000000000000000000.0",
       "error: invalid type: floating point `10000000000000000000000.0`, expected a string"},
      {"[1]", "error: invalid type: sequence, expected a string"},
      {"[\"a\"]", "error: invalid type: sequence, expected a string"},
      {"[| \"x\" >~< 1 |]", "error: invalid type: sequence, expected a string"},
      {"| \"x\" >~< 1 |", "error: invalid type: map, expected a string"},
      {"| |", "error: AST cannot be empty."},
  };
  check(Shape::String, cases);
  // A 1 and 400 zeros is far beyond the largest double, near 1.8e308. Parsing accepts it as
  // infinity, and the mismatch message shows inf.
  const std::string huge = "\"v\" >~< 1" + std::string(400, '0') + ".5";
  EXPECT_EQ(read_first(huge, Shape::String),
            "error: invalid type: floating point `inf`, expected a string");
}

// Elements are decoded in order and the first one that does not fit ends the list, so [2.5, 3.5]
// names 2.5. A value that is no array at all is reported as lacking a sequence, even if it is a
// string that could have been an element.
TEST(ReadStringList, ReadsArraysElementByElement) {
  const DecodeCase cases[] = {
      {"[\"a\", \"b\"]", "[\"a\", \"b\"]"},
      {"[true]", "error: invalid type: boolean `true`, expected a string"},
      {"[2.5, 3.5]", "error: invalid type: floating point `2.5`, expected a string"},
      // Inside an array an integer is offered by its unsigned value.
      {"[18446744073709551615]",
       "error: invalid type: integer `18446744073709551615`, expected a string"},
      {"[| \"x\" >~< 1 |]", "error: invalid type: map, expected a string"},
      {"[| |]", "error: AST cannot be empty."},
      {"| \"x\" >~< 1 |", "error: invalid type: map, expected a sequence"},
      {"| |", "error: AST cannot be empty."},
      {"\"a\"", "error: invalid type: string \"a\", expected a sequence"},
      {"5", "error: invalid type: integer `5`, expected a sequence"},
      {"false", "error: invalid type: boolean `false`, expected a sequence"},
  };
  check(Shape::StringList, cases);
}

// A repeated key keeps its last value. A section holding just a comment opens and gives an empty
// map, whereas a section with nothing in it is a failure; the comment counts as an entry when the
// section is opened. One value that is not a string fails the whole map, whatever its key.
TEST(ReadStringMap, ReadsASectionOfStrings) {
  const DecodeCase cases[] = {
      {"| \"a\" >~< \"1\" \"b\" >~< \"2\" |", "{a: \"1\", b: \"2\"}"},
      {"| \"a\" >~< \"1\" \"a\" >~< \"2\" |", "{a: \"2\"}"},
      {"| # only a comment\n |", "{}"},
      {"| \"a\" >~< \"1\" \"unknown\" >~< 5 |",
       "error: invalid type: integer `5`, expected a string"},
      {"| \"x\" >~< 1 |", "error: invalid type: integer `1`, expected a string"},
      {"| \"x\" >~< | \"y\" >~< \"z\" | |", "error: invalid type: map, expected a string"},
      {"| \"x\" >~< | | |", "error: AST cannot be empty."},
      {"| |", "error: AST cannot be empty."},
      {"[\"a\"]", "error: invalid type: sequence, expected a map"},
      {"[| \"x\" >~< \"y\" |]", "error: invalid type: sequence, expected a map"},
      {"\"a\"", "error: invalid type: string \"a\", expected a map"},
      {"1.5", "error: invalid type: floating point `1.5`, expected a map"},
  };
  check(Shape::StringMap, cases);
}

// Two expectations apply in turn: the value must be a sequence, then each element must be a map. A
// lone section therefore fails the first and [7] the second. A failure in a later element discards
// the maps already read.
TEST(ReadStringMapList, ReadsEachSectionOfAnArrayAsAMap) {
  const DecodeCase cases[] = {
      {"[| \"name\" >~< \"a\" |, | \"name\" >~< \"b\" \"x\" >~< \"y\" |]",
       "[{name: \"a\"}, {name: \"b\", x: \"y\"}]"},
      {"[| # c\n |]", "[{}]"},
      {"[| \"name\" >~< \"a\" |, | |]", "error: AST cannot be empty."},
      {"[| \"name\" >~< \"a\" |, | \"n\" >~< 1 |]",
       "error: invalid type: integer `1`, expected a string"},
      {"[\"a\", \"b\"]", "error: invalid type: string \"a\", expected a map"},
      {"[true]", "error: invalid type: boolean `true`, expected a map"},
      {"[7]", "error: invalid type: integer `7`, expected a map"},
      {"[0.5]", "error: invalid type: floating point `0.5`, expected a map"},
      {"| \"name\" >~< \"a\" |", "error: invalid type: map, expected a sequence"},
      {"| |", "error: AST cannot be empty."},
      {"\"a\"", "error: invalid type: string \"a\", expected a sequence"},
  };
  check(Shape::StringMapList, cases);
}

// Skipping is not free of failures. Nested sections and section arrays are walked to the bottom,
// and an empty section at any depth gives the same message as when it is read. A section with just
// a comment passes.
TEST(SkipValue, DropsAnyValueButOpensEverySectionInIt) {
  const DecodeCase cases[] = {
      {"5", "skipped"},
      {"[1, 2]", "skipped"},
      {"| \"a\" >~< | # c\n | \"b\" >~< [| \"c\" >~< 1 |] |", "skipped"},
      {"| |", "error: AST cannot be empty."},
      {"| \"a\" >~< | \"b\" >~< | | | |", "error: AST cannot be empty."},
      {"[| \"a\" >~< 1 |, | |]", "error: AST cannot be empty."},
      {"[| \"a\" >~< [| \"b\" >~< | | |] |]", "error: AST cannot be empty."},
  };
  check(Shape::Skip, cases);
}

TEST(MapReader, HandsOutKeysInOrderAndEachValueOnce) {
  auto reader = read_vkd("# c\n\"a\" >~< \"1\" # d\n\"b\" >~< \"2\" \"c\" >~< \"3\"");
  ASSERT_TRUE(reader);
  // No key has been read yet, so there is no value to hand out.
  EXPECT_EQ(reader->read_string().error(), "Value accessed without key");
  EXPECT_EQ(reader->read_key(), "a");
  EXPECT_EQ(reader->read_key(), "b");  // the value of a, never read, is dropped
  EXPECT_EQ(dump(reader->read_string()), "\"2\"");
  // Reading the value used up the key, and so the value methods that follow fail alike until the
  // next key is read.
  EXPECT_EQ(reader->read_string().error(), "Value accessed without key");
  EXPECT_EQ(reader->skip_value().error(), "Value accessed without key");
  EXPECT_EQ(reader->read_string_list().error(), "Value accessed without key");
  EXPECT_EQ(reader->read_string_map().error(), "Value accessed without key");
  EXPECT_EQ(reader->read_string_map_list().error(), "Value accessed without key");
  EXPECT_EQ(reader->read_key(), "c");
  EXPECT_TRUE(reader->skip_value());
  // The end is not a failure, and asking again gives the same answer.
  EXPECT_EQ(reader->read_key(), std::nullopt);
  EXPECT_EQ(reader->read_key(), std::nullopt);
}

// An empty document cannot be opened, but one made of comments can; it has entries and simply
// yields no key.
TEST(MapReader, OpensOnlyOverEntries) {
  EXPECT_EQ(open_map({}).error(), "AST cannot be empty.");
  auto comments = read_vkd("# one\n# two");
  ASSERT_TRUE(comments);
  EXPECT_EQ(comments->read_key(), std::nullopt);
}

// The stages are lexing, the check for an empty token list, and parsing. Blank text passes the
// first and fails the second, which is why it has a different message from the empty text.
TEST(ReadVkd, ReportsTheFirstFailingStage) {
  EXPECT_EQ(read_vkd("").error(), "The supplied string cannot be empty.");
  EXPECT_EQ(read_vkd(" \n ").error(), "Token stream cannot be empty.");
  EXPECT_EQ(read_vkd("\"a\" >~< ?").error(), "Unexepected character at position \"8\"!");
  EXPECT_EQ(read_vkd("\"a\" >~< [1 2]").error(), "Expected token of type \"Comma\"!");
  EXPECT_EQ(read_vkd("?").error(), "Unexepected character at position \"0\"!");
  // The whole text is lexed before it is parsed: a lexer failure after a parse failure wins.
  EXPECT_EQ(read_vkd("\"a\" >~< , ?").error(), "Unexepected character at position \"10\"!");
  // Two strings in a row would already fail in the parser, yet the unclosed string after them
  // decides the message.
  EXPECT_EQ(read_vkd("\"a\" \"b\" \"c").error(), "Unexpected end of token stream!");
  // Here the parser has nothing to object to before the stray sign, since the end of the text may
  // close a section. Position 20 is the index of the sign itself.
  EXPECT_EQ(read_vkd("\"s\" >~< | \"x\" >~< 1 -").error(),
            "Unexepected character at position \"20\"!");
}

// The message is put in quotes and the quotes inside it are escaped, so a message that names a
// position in quotes comes out with backslashes.
TEST(VkdErrorText, QuotesTheMessage) {
  EXPECT_EQ(vkd_error_text("missing field `dist_dir`"), "VKD error: \"missing field `dist_dir`\"");
  EXPECT_EQ(vkd_error_text("Unexepected character at position \"3\"!"),
            "VKD error: \"Unexepected character at position \\\"3\\\"!\"");
  EXPECT_EQ(vkd_error_text(read_vkd("\n\n").error()),
            "VKD error: \"Token stream cannot be empty.\"");
}

}  // namespace
}  // namespace vkd
