/*
 * Pins what the parser makes of a token stream and how the stream itself behaves. Most cases go
 * through parse_dump, which parses each text from a complete token list and again from a lexing
 * stream, so they also prove that the two routes agree. Other tests call the single parsers and
 * the stream directly, to check rounding, look-ahead, where a parser leaves the stream, and tokens
 * built by hand. Tokens view the text they were lexed from, so that text has to outlive the
 * stream.
 */
#include "parser.h"

#include <gtest/gtest.h>

#include <limits>

#include "dump.h"
#include "lexer.h"

namespace vkd {
namespace {

using testing::dump;
using testing::parse_dump;

// The expected text is a document dump or "error: " and the message, compared in full.
struct ParseCase {
  const char* input;
  const char* expected;
};

// Repeated keys are kept as separate entries here; it is decoding into a map that lets the last
// one win. A comma may follow the last element of an array. The end of the tokens closes an open
// section, and it also closes an array directly after a comma, so [1, 2, is accepted. The bar both
// opens and closes a section: at the start of a value it opens one, and where a statement could
// begin it closes the current one.
TEST(Parser, ReadsStatementsIntoEntries) {
  const ParseCase cases[] = {
      {"# only a comment", "Comment"},
      {"\"a\" >~< 1 \"b\" >~< 2", "Int(a: 1) Int(b: 2)"},
      {"\"a\" >~< 1\n\"a\" >~< 2", "Int(a: 1) Int(a: 2)"},
      {"\"\" >~< \"\"", "Str(: \"\")"},
      {"\"a\"\n>~<\n\n true", "Bool(a: true)"},
      {"\"a\" >~< 18446744073709551615", "Int(a: 18446744073709551615)"},
      {"\"a\" >~< 12.", "Float(a: 12.0)"},
      {"\"a\" >~< [1, 2,]", "IntArray(a: 1, 2)"},
      {"\"a\" >~< [1, 2]", "IntArray(a: 1, 2)"},
      {"\"a\" >~< [1, 2,", "IntArray(a: 1, 2)"},
      {"\"a\" >~< [true, false]", "BoolArray(a: true, false)"},
      {"\"a\" >~< [1.5, 2.]", "FloatArray(a: 1.5, 2.0)"},
      {"\"a\" >~< [\"x\", \"y\"]", "StrArray(a: \"x\", \"y\")"},
      {"\"s\" >~< | |", "Section(s: {})"},
      {"\"s\" >~< | \"t\" >~< | \"x\" >~< 1 | |", "Section(s: {Section(t: {Int(x: 1)})})"},
      {"\"s\" >~< | \"x\" >~< 1", "Section(s: {Int(x: 1)})"},
      {"\"s\" >~< | # inside\n | \"y\" >~< 2", "Section(s: {Comment}) Int(y: 2)"},
      {"\"l\" >~< [ | \"x\" >~< 1 | , ]", "SectionArray(l: {Int(x: 1)})"},
      {"\"l\" >~< [ | | ]", "SectionArray(l: {})"},
      {"\"l\" >~< [ | \"x\" >~< 1 | ]", "SectionArray(l: {Int(x: 1)})"},
      {"\"l\" >~< [ | \"x\" >~< 1 | , | \"y\" >~< 2 | ] \"z\" >~< 3",
       "SectionArray(l: {Int(x: 1)} {Int(y: 2)}) Int(z: 3)"},
      // Cut off by the end of the tokens: inside an element, and after a comma.
      {"\"l\" >~< [ | \"x\" >~< 1", "SectionArray(l: {Int(x: 1)})"},
      {"\"l\" >~< [ | \"x\" >~< 1 | ,", "SectionArray(l: {Int(x: 1)})"},
      // A section inside an element, closed by its own bar before the element's.
      {"\"l\" >~< [ | \"s\" >~< | \"x\" >~< 1 | | ]", "SectionArray(l: {Section(s: {Int(x: 1)})})"},
      {"\"l\" >~< [ | \"m\" >~< [ | \"x\" >~< 1 | ] | ]",
       "SectionArray(l: {SectionArray(m: {Int(x: 1)})})"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_dump(c.input), c.expected) << c.input;
}

// Runs the forms together in one text, so that each statement has to leave the stream exactly
// where the next one begins. The trailing comma in copy_files, the zeros of 007 and the line
// breaks must leave no trace in the result.
TEST(Parser, ParsesTheWholeExampleConfiguration) {
  const char* text =
      "# site settings\n"
      "\"dist_dir\" >~< \"public\"\n"
      "\"copy_files\" >~< [\"static\", \"robots.txt\",]\n"
      "\"draft\" >~< false\n"
      "\"weight\" >~< 007\n"
      "\"ratio\" >~< 0.75\n"
      "\"user_config\" >~< | \"author\" >~< \"the editors\" |\n"
      "\"items\" >~< [ | \"name\" >~< \"a\" |, | \"name\" >~< \"b\" | ]\n";
  EXPECT_EQ(parse_dump(text),
            "Comment Str(dist_dir: \"public\") StrArray(copy_files: \"static\", \"robots.txt\") "
            "Bool(draft: false) Int(weight: 7) Float(ratio: 0.75) "
            "Section(user_config: {Str(author: \"the editors\")}) "
            "SectionArray(items: {Str(name: \"a\")} {Str(name: \"b\")})");
}

// The message depends on where parsing stands. A bad token directly after the assignment is an
// unexpected value, a bad first token in an array is an unexpected token, and from then on the
// first element fixes the kind that the rest must have. An integer is therefore refused in an
// array that began with 1.5. Unlike after a comma, the end of the tokens directly after an element
// is a failure: [1, 2 is refused, and so is an array of sections cut off after the bar that closes
// an element.
TEST(Parser, StopsAtTheFirstFailure) {
  const ParseCase cases[] = {
      {"\n\r\n", "error: Token stream cannot be empty."},
      {"\"a\"", "error: Unexpected end of token stream:"},
      {"\"a\" >~<", "error: Unexpected end of token stream:"},
      {"\"a\" \"b\"", "error: Expected a string and then an assignment smybol."},
      {"1 >~< 2", "error: Expected a string and then an assignment smybol."},
      {"]", "error: Expected a string and then an assignment smybol."},
      {"|", "error: Expected a string and then an assignment smybol."},
      {"\"s\" >~< | | |", "error: Expected a string and then an assignment smybol."},
      {"\"a\" >~< ,", "error: Unexpected value token."},
      {"\"a\" >~< >~<", "error: Unexpected value token."},
      {"\"a\" >~< ]", "error: Unexpected value token."},
      {"\"a\" >~< # note", "error: Unexpected value token."},
      {"\"a\" >~< []", "error: Unexpected token."},
      {"\"a\" >~< [[1]]", "error: Unexpected token."},
      {"\"a\" >~< [, 1]", "error: Unexpected token."},
      {"\"a\" >~< [# c\n1]", "error: Unexpected token."},
      {"\"a\" >~< [", "error: Unexpected end of token stream:"},
      {"\"a\" >~< [1 2]", "error: Expected token of type \"Comma\"!"},
      {"\"a\" >~< [1, \"x\"]", "error: Expected token of type \"Integer\"!"},
      {"\"a\" >~< [1.5, 2]", "error: Expected token of type \"FloatingPoint\"!"},
      {"\"a\" >~< [true, 1]", "error: Expected token of type \"Boolean\"!"},
      {"\"a\" >~< [\"x\", | |]", "error: Expected token of type \"UserString\"!"},
      {"\"a\" >~< [1, 2", "error: Unexpected end of token stream:"},
      // The look-ahead past an element comes before its kind is checked.
      {"\"a\" >~< [1, \"x\"", "error: Unexpected end of token stream:"},
      // The comma comes before the element is converted.
      {"\"a\" >~< [18446744073709551616 2]", "error: Expected token of type \"Comma\"!"},
      {"\"a\" >~< [1, 18446744073709551616]", "error: number too large to fit in target type"},
      {"\"a\" >~< 18446744073709551616", "error: number too large to fit in target type"},
      {"\"a\" >~< 99999999999999999999999", "error: number too large to fit in target type"},
      {"\"l\" >~< [ | \"x\" >~< 1 | | \"y\" >~< 2 | ]", "error: Expected token of type \"Comma\"!"},
      {"\"l\" >~< [ | \"x\" >~< 1 |", "error: Unexpected end of token stream:"},
      {"\"l\" >~< [ | \"x\" >~< 1 | , \"y\" >~< 2 ]",
       "error: Expected token of type \"SectionMarker\"!"},
      {"\"l\" >~< [ | \"x\" >~< | \"y\" >~< , | | ]", "error: Unexpected value token."},
      {"\"s\" >~< | \"a\" \"b\" |", "error: Expected a string and then an assignment smybol."},
      // Lexer failures come first, wherever they are.
      {"\"a\" >~< , ?", "error: Unexepected character at position \"10\"!"},
      {"| \"open", "error: Unexpected end of token stream!"},
      {"\"a\" >~< 1 1.2.3", "error: Unexepected character at position \"15\"!"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_dump(c.input), c.expected) << c.input;
}

// Floating-point texts read as the nearest double; out of range is no failure.
TEST(Parser, ReadsFloatingPointNumbersWithCorrectRounding) {
  // About 1e400, above the range of a double, so it reads as infinity.
  const std::string huge = "1" + std::string(400, '0') + ".0";
  // About 1e-401, far below half the smallest subnormal, so it reads as zero.
  const std::string tiny = "0." + std::string(400, '0') + "1";
  // Seventeen digits and 292 zeros make the 309 digits of the largest finite double.
  const std::string largest = "17976931348623157" + std::string(292, '0') + ".0";
  // After 323 zeros the digits 494 give 4.94e-324, the smallest subnormal. It must not be flushed
  // to zero.
  const std::string smallest_subnormal = "0." + std::string(323, '0') + "494065645841246544";
  const struct {
    std::string text;
    double expected;
  } cases[] = {
      {"0.1", 0.1},
      {"0.75", 0.75},
      {"12.", 12.0},
      {"007.50", 7.5},
      {"9007199254740993.0", 9007199254740992.0},  // halfway: rounds to even
      {"9007199254740995.0", 9007199254740996.0},
      {largest, 1.7976931348623157e308},
      {huge, std::numeric_limits<double>::infinity()},
      {tiny, 0.0},
      {smallest_subnormal, std::numeric_limits<double>::denorm_min()},
  };
  // Near 9007199254740992, which is 2 to the power 53, doubles are 2 apart. The odd number ending
  // in 993 lies halfway between 992 and 994 and goes down to 992, while 995 lies halfway between
  // 994 and 996 and goes up to 996; in both cases the even significand wins.
  for (const auto& c : cases) {
    const std::string text = "\"f\" >~< " + c.text;  // the tokens view it
    auto tokens = lex(text);
    ASSERT_TRUE(tokens);
    auto stream = make_token_stream(std::move(*tokens));
    auto entry = parse_statement(*stream);
    ASSERT_TRUE(entry) << entry.error();
    // Compared for exact equality, since correct rounding leaves just one right answer.
    EXPECT_EQ(entry->value.as<VkdEntryKind::Float>(), c.expected) << c.text;
  }
}

TEST(TokenStream, PeeksWithoutMovingAndExpectsByKind) {
  auto tokens = lex("\"a\" >~<");
  ASSERT_TRUE(tokens);
  auto stream = make_token_stream(std::move(*tokens));
  ASSERT_TRUE(stream);
  // Looks past the first token before the first itself is asked for; neither call may move the
  // stream.
  EXPECT_EQ((*stream->peek(1))->kind, VkdTokenKind::Assign);
  EXPECT_EQ((*stream->peek(0))->kind, VkdTokenKind::UserString);
  EXPECT_EQ(stream->peek(2).error(), "Unexpected end of token stream:");
  // The largest offset would wrap around if it were added to a position, and must still count as
  // past the end.
  EXPECT_EQ(stream->peek(std::numeric_limits<std::size_t>::max()).error(),
            "Unexpected end of token stream:");
  // A failed expect must leave the token in place, because the next call still finds the string.
  EXPECT_EQ(stream->expect(VkdTokenKind::Assign).error(), "Expected token of type \"Assign\"!");
  auto key = stream->expect(VkdTokenKind::UserString);
  ASSERT_TRUE(key);
  EXPECT_EQ((*key)->text, "a");
  EXPECT_TRUE(stream->expect(VkdTokenKind::Assign));
  EXPECT_TRUE(stream->at_end());
  EXPECT_EQ(stream->peek(0).error(), "Unexpected end of token stream:");
  // At the end of the tokens expect and peek word their failure differently: one ends in a full
  // stop, the other in a colon.
  EXPECT_EQ(stream->expect(VkdTokenKind::Comma).error(), "Unexpected end of token stream.");
  EXPECT_EQ(make_token_stream({}).error(), "Token stream cannot be empty.");
}

// The lexing stream holds a small batch of tokens and lexes the next batch as the parser looks
// ahead; shifting the same statements by one comment at a time puts every look-ahead across the
// end of a batch somewhere, and the parse must not notice.
TEST(TokenStream, ParsesTheSameWhereverABatchEnds) {
  // The three texts cover a clean parse, a parse failure at the end of the tokens, and a lexer
  // failure close to the end.
  const std::string tail[] = {
      "\"s\" >~< |\n  \"a\" >~< \"x\"\n  \"b\" >~< [1, 2, 3]\n|\n\"l\" >~< [|\"k\" >~< true|, |\"k\" >~< 1.5|]\n",
      "\"a\" >~< [\"p\", \"q\", \"r\", \"s\", \"t\"]\n\"n\" >~< 7\n\"e\" >~< [\n",
      "\"a\" >~< \"x\"\n\"b\" >~< \"y\"\n\"c\" >~< ?\n",
  };
  for (const std::string& text : tail) {
    std::string shifted;
    // Each comment line adds exactly one token, so 40 rounds move the statements through 40
    // successive offsets from the start of a batch.
    for (int comments = 0; comments < 40; ++comments) {
      const std::string document = shifted + text;
      const std::string parsed = parse_dump(document);
      // Looks just for the words that parse_dump uses when its two routes disagree. What the text
      // parses to is left to the other tests.
      EXPECT_EQ(parsed.find("lexing stream gives"), std::string::npos) << comments << "\n" << parsed;
      shifted += "# c\n";
    }
  }
}

TEST(TokenStream, NamesEveryKindInItsMessage) {
  // Listed by the numeric value of VkdTokenKind, since the loop casts its counter to that type. A
  // change to the order of the enum must be made here too.
  const char* names[] = {"Comma",         "Assign",       "Boolean",     "Integer",
                         "UserString",    "UserComment",  "OpenBracket", "CloseBracket",
                         "SectionMarker", "FloatingPoint"};
  for (int kind = 0; kind < 10; ++kind) {
    std::vector<VkdToken> tokens(1);
    // The one token has to be of another kind than the expected one, or expect would succeed.
    // Comma serves for all but kind 0, which is Comma itself and gets Assign.
    tokens[0].kind = kind == 0 ? VkdTokenKind::Assign : VkdTokenKind::Comma;
    auto stream = make_token_stream(std::move(tokens));
    EXPECT_EQ(stream->expect(static_cast<VkdTokenKind>(kind)).error(),
              std::string("Expected token of type \"") + names[kind] + "\"!");
  }
}

// Token lists that the lexer never makes: missing or malformed texts.
VkdToken token(VkdTokenKind kind, std::optional<std::string_view> text = std::nullopt) {
  // The two empty positions leave the start and end at their defaults; the tests that use this
  // helper look at texts and kinds alone.
  return VkdToken{kind, text, {}, {}};
}

// A missing text and an empty one are different failures. An integer token without text gives
// "Received an empty value.", or "Received an empty string." inside an array, while one with an
// empty text reaches the number conversion and fails there. The conversion must also use up the
// whole text, so 12a and 1.5x are refused although they begin with a number.
TEST(Parser, RejectsTokenTextsThatTheLexerNeverMakes) {
  using K = VkdTokenKind;
  const auto key = token(K::UserString, "k");
  const auto assign = token(K::Assign);
  const auto open = token(K::OpenBracket);
  const auto close = token(K::CloseBracket);
  const struct {
    std::vector<VkdToken> tokens;
    const char* expected;
  } cases[] = {
      {{token(K::UserString), assign, token(K::Integer, "1")}, "Received an empty key."},
      {{token(K::UserString), assign, token(K::SectionMarker)}, "Received an empty key."},
      {{key, assign, token(K::Integer)}, "Received an empty value."},
      {{key, assign, token(K::UserString)}, "Received an empty value."},
      {{key, assign, open, token(K::Integer), close}, "Received an empty string."},
      {{key, assign, token(K::Boolean, "yes")}, "Received an unknown boolean string."},
      {{key, assign, open, token(K::Boolean, "TRUE"), close},
       "Received an unknown boolean string."},
      {{key, assign, token(K::Integer, "")}, "cannot parse integer from empty string"},
      {{key, assign, token(K::Integer, "12a")}, "invalid digit found in string"},
      {{key, assign, token(K::Integer, "-1")}, "invalid digit found in string"},
      {{key, assign, token(K::FloatingPoint, "")}, "cannot parse float from empty string"},
      {{key, assign, token(K::FloatingPoint, "1.2.3")}, "invalid float literal"},
      {{key, assign, token(K::FloatingPoint, "x")}, "invalid float literal"},
      {{key, assign, open, token(K::FloatingPoint, "1.5x"), close}, "invalid float literal"},
  };
  for (const auto& c : cases) {
    // The cases are const, so the token list is copied into the stream and not moved.
    auto stream = make_token_stream(c.tokens);
    // Dereferenced without a check: none of the lists is empty, which is the condition that
    // make_token_stream refuses.
    EXPECT_EQ(dump(parse_document(*stream)), std::string("error: ") + c.expected) << c.expected;
  }
}

// Each parser is called here without parse_statement choosing it, so it has to verify the key, the
// assignment and the opening by itself.
TEST(Parser, ArrayParsersCheckTheirOwnOpening) {
  auto tokens = lex("\"a\" >~< 1");
  auto stream = make_token_stream(std::move(*tokens));
  EXPECT_EQ(parse_array(*stream).error(),
            "Expected a string, an assignment smybol, and an open square bracket.");

  // The token list is a temporary, but the texts its tokens view belong to a string literal, which
  // lives as long as the program. A temporary std::string in its place would leave the views
  // dangling.
  auto list = make_token_stream(*lex("\"a\" >~< [1, 2] \"b\" >~< [| \"x\" >~< 1 |]"));
  EXPECT_EQ(dump(parse_integer_array(*list)), "IntArray(a: 1, 2)");
  // Continues on the same stream, which works because the integer array parser stops directly
  // after its closing bracket.
  EXPECT_EQ(dump(parse_section_array(*list)), "SectionArray(b: {Int(x: 1)})");
  EXPECT_TRUE(list->at_end());

  auto section = make_token_stream(*lex("\"s\" >~< | \"x\" >~< 1 | \"y\" >~< 2"));
  // The bar after x closes the section and is consumed with it, so the next statement starts at y.
  EXPECT_EQ(dump(parse_section(*section)), "Section(s: {Int(x: 1)})");
  EXPECT_EQ(dump(parse_statement(*section)), "Int(y: 2)");
  // A single statement needs tokens, so the end of the stream is a failure here, whereas
  // parse_document takes it as the end of the document.
  EXPECT_EQ(parse_statement(*section).error(), "Unexpected end of token stream:");

  // The opening is in order, and the failure comes from the first element: the parser called
  // decides the kind, not the element found.
  auto wrong = make_token_stream(*lex("\"a\" >~< [\"x\"]"));
  EXPECT_EQ(parse_boolean_array(*wrong).error(), "Expected token of type \"Boolean\"!");
}

}  // namespace
}  // namespace vkd
