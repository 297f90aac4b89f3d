/*
 * Pins how process arguments become tokens and what counts as one character. Most cases flatten
 * the token list through dump, so kind, text and order are checked by one string comparison. The
 * case with malformed bytes compares the tokens themselves instead.
 */
#include "lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovi {
namespace {

/// Tokens as one line: "Value(build) Short(b) Long()".
std::string dump(const std::vector<ArgToken>& tokens) {
  std::string out;
  for (const ArgToken& token : tokens) {
    if (!out.empty()) out += ' ';
    out += arg_token_kind_name(token.kind);
    out += '(' + token.text + ')';
  }
  return out;
}

struct LexCase {
  std::vector<std::string> arguments;
  const char* expected;
};

TEST(ToviLexArguments, TurnsEachArgumentIntoItsTokens) {
  // The first two rows differ: no arguments give no tokens, while one empty argument gives an
  // empty Value.
  const LexCase cases[] = {
      {{}, ""},
      {{""}, "Value()"},
      {{"build", "site"}, "Value(build) Value(site)"},
      {{"-"}, ""},
      {{"-", "-", "help"}, "Value(help)"},
      {{"--"}, "Long()"},
      {{"--build"}, "Long(build)"},
      {{"---x"}, "Long(-x)"},
      {{"--path=x"}, "Long(path=x)"},
      {{"-b"}, "Short(b)"},
      {{"-bct"}, "Short(b) Short(c) Short(t)"},
      {{"-5"}, "Short(5)"},
      {{"-b-"}, "Short(b) Short(-)"},
      {{"a-b", "x--", " -x"}, "Value(a-b) Value(x--) Value( -x)"},
      {{"-b", "site", "--test", "x"}, "Short(b) Value(site) Long(test) Value(x)"},
  };
  for (const LexCase& c : cases) {
    // Prints the arguments on failure, since the loop alone would not show which row broke.
    EXPECT_EQ(dump(lex_arguments(c.arguments)), c.expected) << testing::PrintToString(c.arguments);
  }
}

TEST(ToviLexArguments, SplitsShortFlagsIntoCharactersNotBytes) {
  const LexCase cases[] = {
      {{"-\xC3\xA9"}, "Short(\xC3\xA9)"},                                        // é
      {{"-\xE6\x97\xA5x"}, "Short(\xE6\x97\xA5) Short(x)"},                       // 日
      {{"-\xF0\x9F\x98\x80\xC3\xA9"}, "Short(\xF0\x9F\x98\x80) Short(\xC3\xA9)"},  // emoji, é
      {{"-e\xCC\x81"}, "Short(e) Short(\xCC\x81)"},  // a combining accent is a character of its own
  };
  for (const LexCase& c : cases) EXPECT_EQ(dump(lex_arguments(c.arguments)), c.expected);
}

TEST(ToviLexArguments, TakesBytesThatAreNotUtf8OneAtATime) {
  // 0xFF never occurs in UTF-8, and 0xC3 and 0xE6 0x97 are sequences cut short, so the dashed
  // arguments give four one-byte Short tokens. The last argument has no dash and stays a single
  // Value.
  const std::vector<ArgToken> tokens = lex_arguments({"-\xFF\xC3", "-\xE6\x97", "\xC3"});
  const std::vector<ArgToken> expected = {
      {"\xFF", ArgTokenKind::Short}, {"\xC3", ArgTokenKind::Short}, {"\xE6", ArgTokenKind::Short},
      {"\x97", ArgTokenKind::Short}, {"\xC3", ArgTokenKind::Value},
  };
  EXPECT_EQ(tokens, expected);
}

TEST(ToviFirstCharacter, IsAWholeUtf8Sequence) {
  EXPECT_EQ(first_character(""), "");
  EXPECT_EQ(first_character("build"), "b");
  // The two bytes of "é" must come back together, because the parser compares this result with a
  // whole Short token.
  EXPECT_EQ(first_character("\xC3\xA9t\xC3\xA9"), "\xC3\xA9");
  EXPECT_EQ(first_character("\xF0\x9F\x98\x80!"), "\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace tovi
