/*
 * Pins what lex makes of a text: the kinds and texts of the tokens, their line and column spans,
 * and the failure for input it cannot read. Most cases compare one-line dumps from lex_dump, while
 * the span tests look at the tokens themselves. Two ways of counting are kept apart throughout:
 * failure positions count characters from the start of the text, whereas columns count bytes from
 * the start of a line.
 */
#include "lexer.h"

#include <gtest/gtest.h>

#include <string>

#include "dump.h"

namespace vkd {
namespace {

using testing::lex_dump;

// The expected text is either a token dump or "error: " and the message.
struct LexCase {
  const char* input;
  const char* expected;
};

// Token texts are the raw characters of the source: 007 keeps its zeros, 12. keeps its bare point,
// and a backslash in a string is an ordinary character, not an escape. Blanks between tokens are
// optional. A carriage return ends a comment just as a line feed does, so "#a\r#b" holds two
// comments.
TEST(Lexer, TurnsTextIntoTokens) {
  const LexCase cases[] = {
      {"   \n", ""},
      {"\"a\" >~< \"b\"", "UserString(a) Assign UserString(b)"},
      {"\"a\">~<\"b\"", "UserString(a) Assign UserString(b)"},
      {"\"\"", "UserString()"},
      {"\"a # b\"", "UserString(a # b)"},
      {"\"C:\\dir\"", "UserString(C:\\dir)"},
      {"\"two\nlines\"", "UserString(two\nlines)"},
      {"\"caf\xC3\xA9\"", "UserString(caf\xC3\xA9)"},
      {"| , [ ]", "SectionMarker Comma OpenBracket CloseBracket"},
      {"\t|\r\n|", "SectionMarker SectionMarker"},
      {"true false", "Boolean(true) Boolean(false)"},
      {"007", "Integer(007)"},
      {"12.", "FloatingPoint(12.)"},
      {"12.50", "FloatingPoint(12.50)"},
      {"[1,2]", "OpenBracket Integer(1) Comma Integer(2) CloseBracket"},
      {"# only a comment", "UserComment"},
      {"\"a\" >~< 1 # note \xC3\xA9\n\"b\"",
       "UserString(a) Assign Integer(1) UserComment UserString(b)"},
      {"#a\r#b", "UserComment UserComment"},
  };
  for (const auto& c : cases) EXPECT_EQ(lex_dump(c.input), c.expected) << c.input;
}

// A malformed number is placed at its end and an unknown word at its start. Thus 1.2.3 fails at 5,
// after all five characters, and tru fails at 0; truex fails at 4, because true has already been
// read as a token and the x is what cannot start another. An unclosed string has no position and
// gives the end-of-stream message instead.
TEST(Lexer, ReportsTheCharacterIndexOfWhatItCannotRead) {
  const LexCase cases[] = {
      {"", "error: The supplied string cannot be empty."},
      {"\"abc", "error: Unexpected end of token stream!"},
      {"\"a\" >~< \"b", "error: Unexpected end of token stream!"},
      {"\"a\" > ~ < \"b\"", "error: Unexepected character at position \"4\"!"},
      {">~", "error: Unexepected character at position \"0\"!"},
      {"1.2.3", "error: Unexepected character at position \"5\"!"},
      {"1.2.3 ", "error: Unexepected character at position \"5\"!"},
      {"1..", "error: Unexepected character at position \"3\"!"},
      {"-1", "error: Unexepected character at position \"0\"!"},
      {"+1", "error: Unexepected character at position \"0\"!"},
      {".5", "error: Unexepected character at position \"0\"!"},
      {"1e5", "error: Unexepected character at position \"1\"!"},
      {"truex", "error: Unexepected character at position \"4\"!"},
      {"tru", "error: Unexepected character at position \"0\"!"},
      {"fals", "error: Unexepected character at position \"0\"!"},
      {"key", "error: Unexepected character at position \"0\"!"},
      // Only space and tab are blanks.
      {"\f", "error: Unexepected character at position \"0\"!"},
      {"\v", "error: Unexepected character at position \"0\"!"},
      {"\xC2\xA0", "error: Unexepected character at position \"0\"!"},
      // Only ASCII digits start numbers (U+0661 ARABIC-INDIC DIGIT ONE).
      {"\xD9\xA1", "error: Unexepected character at position \"0\"!"},
      // Indexes count characters, not bytes.
      {"\"\xC3\xA9\" >~< ?", "error: Unexepected character at position \"8\"!"},
      {"# \xE6\x97\xA5\xE6\x9C\xAC\n?", "error: Unexepected character at position \"5\"!"},
      {"\"\xF0\x9F\x98\x80\" \xC3\xA9", "error: Unexepected character at position \"4\"!"},
      {"\"\xC3\xA9\" 1.2.3", "error: Unexepected character at position \"9\"!"},
      // Long texts are counted in words of eight bytes; the rest byte by byte.
      {"\"ab\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E" "cd\xC3\xA9\xE2\x82\xAC" "fghi\xF0\x9F\x98\x80jkl\" ?", "error: Unexepected character at position \"20\"!"},
      {"# ab\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E" "cd\xC3\xA9\xE2\x82\xAC" "fghi\xF0\x9F\x98\x80jkl\n?", "error: Unexepected character at position \"20\"!"},
  };
  for (const auto& c : cases) EXPECT_EQ(lex_dump(c.input), c.expected) << c.input;
}

// Strings of every length up to a few words, with multi-byte characters at every offset, end at
// their closing quote; a failure after them is placed by characters, while columns count bytes.
TEST(Lexer, EndsStringsAtTheirQuoteWhereverItFalls) {
  for (std::size_t characters = 0; characters <= 20; ++characters) {
    std::string content;
    // Each index that leaves 1 when divided by 3 gets a two-byte character, so 20 characters take
    // 27 bytes and the two counts drift apart as the string grows.
    for (std::size_t i = 0; i < characters; ++i) content += i % 3 == 1 ? "\xC3\xA9" : "a";
    const std::string input = "\"" + content + "\" 1 \"x\"";
    auto tokens = lex(input);
    ASSERT_TRUE(tokens) << tokens.error();
    ASSERT_EQ(tokens->size(), 3u) << input;
    EXPECT_EQ((*tokens)[0].text, content) << input;
    // The opening quote is at column 0 and the content fills columns 1 to its size, which puts the
    // closing quote at size + 1. A blank follows, and then the number at size + 3.
    EXPECT_EQ((*tokens)[0].end.column, content.size() + 1) << input;
    EXPECT_EQ((*tokens)[1].start.column, content.size() + 3) << input;
    EXPECT_EQ((*tokens)[2].text, "x") << input;
    // Before the question mark stand the characters of the content and nine others: two quotes, a
    // blank, the 1, a blank, the three of "x" and the added blank. With two characters the
    // position is 11, although the content takes three bytes.
    EXPECT_EQ(lex_dump(input + " ?"),
              "error: Unexepected character at position \"" + std::to_string(characters + 9) +
                  "\"!")
        << input;
  }
}

// Columns start at 0 and the end is the column of the last byte, so a token of one byte starts and
// ends at the same place. Carriage return and line feed count separately, which is why the pair
// after "a" moves on by two lines.
TEST(Lexer, CountsCarriageReturnsAndLineFeedsAsLineBreaksOutsideStrings) {
  // "a" CR LF >~< 12.5 # c CR |   then a string holding a line break, on one line.
  auto tokens = lex("\"a\"\r\n>~< 12.5 # c\r| \"x\ny\" ,");
  ASSERT_TRUE(tokens) << tokens.error();
  struct Span {
    VkdPosition start, end;
  };
  const Span expected[] = {
      {{0, 0}, {0, 2}},   // "a"
      {{2, 0}, {2, 2}},   // >~<
      {{2, 4}, {2, 7}},   // 12.5
      {{2, 9}, {2, 11}},  // # c
      {{3, 0}, {3, 0}},   // |
      {{3, 2}, {3, 6}},   // "x\ny": the break inside does not count
      {{3, 8}, {3, 8}},   // ,
  };
  // Must stop the test on a mismatch, since the loop indexes both lists by the same number.
  ASSERT_EQ(tokens->size(), std::size(expected));
  for (std::size_t i = 0; i < tokens->size(); ++i) {
    EXPECT_EQ((*tokens)[i].start, expected[i].start) << i;
    EXPECT_EQ((*tokens)[i].end, expected[i].end) << i;
  }
}

// The empty string is included on purpose: its text must be present and empty, not absent, because
// the parser reports a missing text as a failure.
TEST(Lexer, GivesTextsExactlyToValueTokens) {
  auto tokens = lex("\"\" , >~< true 1 1.5 # c [ ] |");
  ASSERT_TRUE(tokens) << tokens.error();
  for (const VkdToken& token : *tokens) {
    const bool valued =
        token.kind == VkdTokenKind::UserString || token.kind == VkdTokenKind::Boolean ||
        token.kind == VkdTokenKind::Integer || token.kind == VkdTokenKind::FloatingPoint;
    EXPECT_EQ(token.text.has_value(), valued) << token_kind_name(token.kind);
  }
}

}  // namespace
}  // namespace vkd
