/*
 * Checks how lex_pellum splits a body into tokens and which characters is_text_char accepts as
 * text. The table tests compare lex_dump's one-line form of the whole token list, so a wrong kind,
 * text, count or order shows up in one comparison. The long-run test looks at the tokens directly
 * and moves the markup through many offsets. The last test ties the numeric order of
 * PellumTokenKind to the printed names.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "dump.h"
#include "pellum/pellum.h"
#include "tarnel/text.h"

namespace pellum {
namespace {

using testing::dump;
using namespace std::literals;

struct LexCase {
  std::string_view body;
  const char* expected;
};

// A failure becomes text too, so a body that unexpectedly fails to lex shows its message in the
// failed comparison.
std::string lex_dump(std::string_view body) {
  auto tokens = lex_pellum(body);
  return tokens ? dump(*tokens) : "error: " + tokens.error();
}

// A "<" joins only a "3" directly after it: "<<3" gives OpenAngle and then HeadingMarker, and
// "<33" gives HeadingMarker and leaves the second "3" as text.
TEST(PellumLex, TurnsEachMarkupCharacterIntoItsKind) {
  const LexCase cases[] = {
      {"$%()*>[]_~",
       "ImageMarker LinkMarker OpenBracket CloseBracket ItalicText CloseAngle OpenSquare CloseSquare "
       "BoldText Squiggly"},
      {"<x>", "OpenAngle UserString(\"x\") CloseAngle"},
      {"<", "OpenAngle"},
      {"<<3", "OpenAngle HeadingMarker"},
      {"<3<3 Title", "HeadingMarker HeadingMarker UserString(\" Title\")"},
      {"a<3b", "UserString(\"a\") HeadingMarker UserString(\"b\")"},
      {"<33", "HeadingMarker UserString(\"3\")"},
      {"a_b", "UserString(\"a\") BoldText UserString(\"b\")"},
  };
  for (const LexCase& c : cases) EXPECT_EQ(lex_dump(c.body), c.expected) << c.body;
}

// A text run, once begun, takes in "~": "abc~def" is one token, and the space in " ~b" is enough
// to begin a run. In "*x*~y" the "*" has ended the run, so the "~" is a marker again.
TEST(PellumLex, TreatsSquigglyAsAMarkerOnlyWhereATokenStarts) {
  const LexCase cases[] = {
      {"~abc", "Squiggly UserString(\"abc\")"},
      {"abc~def", "UserString(\"abc~def\")"},
      {"abc~", "UserString(\"abc~\")"},
      {"*x*~y", "ItalicText UserString(\"x\") ItalicText Squiggly UserString(\"y\")"},
      {"~~a", "Squiggly Squiggly UserString(\"a\")"},
      {"a\n~b", "UserString(\"a\") NewLine Squiggly UserString(\"b\")"},
      {" ~b", "UserString(\" ~b\")"},
  };
  for (const LexCase& c : cases) EXPECT_EQ(lex_dump(c.body), c.expected) << c.body;
}

// CR LF is one break, but only in that order: "\r\r\n" is a CR and then a CR LF, so two tokens,
// and "\n\r" gives two as well.
TEST(PellumLex, MakesOneNewLineForEachLineBreak) {
  const LexCase cases[] = {
      {"a\nb", "UserString(\"a\") NewLine UserString(\"b\")"},
      {"a\r\nb", "UserString(\"a\") NewLine UserString(\"b\")"},
      {"a\rb", "UserString(\"a\") NewLine UserString(\"b\")"},
      {"\n\n", "NewLine NewLine"},
      {"\r\r\n", "NewLine NewLine"},
      {"\n\r", "NewLine NewLine"},
      {"\r", "NewLine"},
  };
  for (const LexCase& c : cases) EXPECT_EQ(lex_dump(c.body), c.expected) << tarnel::quoted(c.body);
}

// A CR does not end a comment: before a LF it stays as the last byte of the comment's text, and
// alone it lets the comment run on.
TEST(PellumLex, RunsACommentToTheLineFeed) {
  const LexCase cases[] = {
      {"# note\r\n", "UserComment(\"# note\\r\") NewLine"},
      {"# note\rmore", "UserComment(\"# note\\rmore\")"},
      {"text # note", "UserString(\"text \") UserComment(\"# note\")"},
      {"#", "UserComment(\"#\")"},
      {"# _*<3>~[x]\nb", "UserComment(\"# _*<3>~[x]\") NewLine UserString(\"b\")"},
      {"##\n#", "UserComment(\"##\") NewLine UserComment(\"#\")"},
  };
  for (const LexCase& c : cases) EXPECT_EQ(lex_dump(c.body), c.expected) << tarnel::quoted(c.body);
}

// The body with a NUL is given its length, since a view made from the bare literal would stop at
// the NUL.
TEST(PellumLex, KeepsEveryOtherCharacterAsText) {
  const LexCase cases[] = {
      {"Hello, world!", "UserString(\"Hello, world!\")"},
      {"  ", "UserString(\"  \")"},
      {"\t", "UserString(\"\\t\")"},
      {"Fish &amp; chips", "UserString(\"Fish &amp; chips\")"},
      {"say \"hi\"; {ok} = 1/2 ^ @", "UserString(\"say \\\"hi\\\"; {ok} = 1/2 ^ @\")"},
      {"caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC_\xF0\x9F\x98\x80",
       "UserString(\"caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC\") BoldText UserString(\"\xF0\x9F\x98\x80\")"},
      {std::string_view("a\0b", 3), "UserString(\"a\\0b\")"},
  };
  for (const LexCase& c : cases) EXPECT_EQ(lex_dump(c.body), c.expected) << tarnel::quoted(c.body);
}

// Long runs are scanned many bytes at a time; a markup character must end a run wherever it falls.
TEST(PellumLex, EndsLongTextRunsExactlyAtTheFirstMarkupCharacter) {
  for (char markup : "\n\r#$%()*<>[]_"sv) {
    // Starts at 1 so that token 0 is the run of letters and token 1 the markup.
    for (std::size_t offset = 1; offset < 40; ++offset) {
      const std::string body = std::string(offset, 'a') + markup + std::string(40, 'a');
      auto tokens = lex_pellum(body);
      ASSERT_TRUE(tokens);
      // Not an exact count: "#" takes the rest of the body into its comment and gives two tokens,
      // where "_" gives three.
      ASSERT_GE(tokens->size(), 2u);
      EXPECT_EQ((*tokens)[0].text, std::string(offset, 'a')) << tarnel::quoted(body);
      EXPECT_NE((*tokens)[1].kind, PellumTokenKind::UserString) << tarnel::quoted(body);
    }
  }
  // Neighbours of the markup characters, and multi-byte characters whose bytes resemble them.
  const std::string_view near_misses[] = {
      "\t",       "\v",       "\f",       "\x0e",     "\"",       "&",        "'",           "+",    "=",
      "?",        "Y",        "Z",        "\\",       "^",        "`",        "~",           "\x7f", "\xC2\xA3",
      "\xC2\xAA", "\xC2\xBC", "\xC2\xBE", "\xDB\x9D", "\xDD\x9F", "\xDF\x9F", "\xE2\x82\xAC"};
  for (std::string_view text : near_misses) {
    // Starts at 1 because "~" is in the list and would be a marker at the start of the body.
    for (std::size_t offset = 1; offset < 20; ++offset) {
      const std::string body = std::string(offset, 'a') + std::string(text) + std::string(40, 'a');
      auto tokens = lex_pellum(body);
      ASSERT_TRUE(tokens);
      EXPECT_EQ(dump(*tokens), "UserString(" + tarnel::quoted(body) + ")");
    }
  }
}

TEST(PellumLex, RejectsTheEmptyBody) { EXPECT_EQ(lex_dump(""), "error: The supplied string cannot be empty."); }

TEST(PellumLex, ClassifiesTextCharacters) {
  for (char32_t c : U"\n\r#$%()*<>[]_"sv) EXPECT_FALSE(is_text_char(c)) << static_cast<unsigned>(c);
  // The sv suffix keeps the literal's full length, so the NUL and the character after it are
  // tested too. "~" counts as text here, although the lexer makes it a marker where a token
  // starts.
  for (char32_t c : U" \t~&;!\"09aZ-/\\{}@^`|\u00e9\u65e5\U0001F600\0\x7f"sv) {
    EXPECT_TRUE(is_text_char(c)) << static_cast<unsigned>(c);
  }
}

TEST(PellumLex, PrintsTheKindNamesOfItsMessages) {
  const char* expected[] = {"NewLine",     "Squiggly",    "BoldText",    "OpenAngle",    "LinkMarker",
                            "CloseAngle",  "ItalicText",  "OpenSquare",  "UserString",   "ImageMarker",
                            "UserComment", "CloseSquare", "OpenBracket", "CloseBracket", "HeadingMarker"};
  // The index is cast to a kind, so `expected` must follow the enumerators from 0; a kind added
  // between two others shifts the names after it.
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(token_kind_name(static_cast<PellumTokenKind>(i)), expected[i]);
  }
}

}  // namespace
}  // namespace pellum
