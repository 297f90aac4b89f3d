/*
 * Checks the parser at three depths: whole bodies through dump_parse, token lists built by hand,
 * and single steps through dump_step. Expected strings hold the bracketed form of what the parser
 * reports, or the first message. The hand-built lists reach the checks for missing texts, which a
 * lexed body cannot trigger. The stream and step tests pin down how far peek, expect and the steps
 * move, which is what lets steps follow one another on one stream.
 */
#include "parser.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dump.h"
#include "pellum/pellum.h"
#include "token_stream.h"

namespace pellum {
namespace {

using testing::dump;
using testing::dump_parse;
using testing::dump_step;
using Kind = PellumTokenKind;

struct ParseCase {
  std::string_view body;
  const char* expected;
};

// "~a\n\n~b" gives two lists because the item takes the first line break and the second one ends
// the list. A paragraph also ends without a line break, at a heading marker, at a "~" that starts
// a token or at a comment, as in "abc<3def", "*x*~y" and "text # note".
TEST(PellumParse, EndsParagraphsHeadingsAndListItemsAtLineBreaks) {
  const ParseCase cases[] = {
      {"Hello\nWorld", "Paragraph[Text(\"Hello\")] Paragraph[Text(\"World\")]"},
      {"\n\n", ""},
      {"\r\nHello\r\n", "Paragraph[Text(\"Hello\")]"},
      {"~a\n~b\n", "List[Item[Text(\"a\")] Item[Text(\"b\")]]"},
      {"~a\n\n~b", "List[Item[Text(\"a\")]] List[Item[Text(\"b\")]]"},
      {"~a\nb", "List[Item[Text(\"a\")]] Paragraph[Text(\"b\")]"},
      {"~", "List[Item[]]"},
      {"~\n~x", "List[Item[] Item[Text(\"x\")]]"},
      {"~a ~b", "List[Item[Text(\"a ~b\")]]"},
      {"<3<3 Title", "Heading2[Text(\" Title\")]"},
      {"<3\n", "Heading1[]"},
      {"<3<3<3<3<3<3<3 x\ny", "Heading7[Text(\" x\")] Paragraph[Text(\"y\")]"},
      {"abc<3def", "Paragraph[Text(\"abc\")] Heading1[Text(\"def\")]"},
      {"a<3", "Paragraph[Text(\"a\")] Heading1[]"},
      {"*x*~y", "Paragraph[Italic[Text(\"x\")]] List[Item[Text(\"y\")]]"},
      {"text # note", "Paragraph[Text(\"text \")] Comment"},
      {"# a\n\n# b\nc", "Comment Comment Paragraph[Text(\"c\")]"},
  };
  for (const ParseCase& c : cases) EXPECT_EQ(dump_parse(c.body), c.expected) << c.body;
}

// In "<3 a*b*~c\nd\ne" the item takes the break after "c", so "d" still belongs to the heading,
// and the break after "d" ends it. In "_*x_*" the last "*" opens a new italic span inside the
// inner bold one, and all four spans close when the tokens run out.
TEST(PellumParse, ClosesSpansByTheirOwnDelimiterOrTheEndOfTheTokens) {
  const ParseCase cases[] = {
      {"_a *b* c_", "Paragraph[Bold[Text(\"a \") Italic[Text(\"b\")] Text(\" c\")]]"},
      {"_a _b_", "Paragraph[Bold[Text(\"a \")] Text(\"b\") Bold[]]"},
      {"_bold", "Paragraph[Bold[Text(\"bold\")]]"},
      {"__", "Paragraph[Bold[]]"},
      // The inner "_" is met by the italic span's loop, so it opens a new bold span there.
      {"_*x_*", "Paragraph[Bold[Italic[Text(\"x\") Bold[Italic[]]]]]"},
      {"*_a_ b*c", "Paragraph[Italic[Bold[Text(\"a\")] Text(\" b\")] Text(\"c\")]"},
      // A "~" inside a span starts a list item, and that item's line break does not end the span.
      {"_*a*~b\nc_ d", "Paragraph[Bold[Italic[Text(\"a\")] Item[Text(\"b\")] Text(\"c\")] Text(\" d\")]"},
      {"~a_~b", "List[Item[Text(\"a\") Bold[Item[Text(\"b\")]]]]"},
      {"<3 a*b*~c\nd\ne",
       "Heading1[Text(\" a\") Italic[Text(\"b\")] Item[Text(\"c\")] Text(\"d\")] Paragraph[Text(\"e\")]"},
  };
  for (const ParseCase& c : cases) EXPECT_EQ(dump_parse(c.body), c.expected) << c.body;
}

// A link's texts stand in the order alt, shown text, URL; an image has only alt and URL. "f~x"
// stays one code text because its "~" does not start a token.
TEST(PellumParse, ReadsCodeImagesAndLinks) {
  const ParseCase cases[] = {
      {"<printf>", "Paragraph[Code(\"printf\")]"},
      {"<a b>", "Paragraph[Code(\"a b\")]"},
      {"call <f~x> now", "Paragraph[Text(\"call \") Code(\"f~x\") Text(\" now\")]"},
      {">($[Logo][/img/logo.png])<", "Paragraph[Image(\"Logo\", \"/img/logo.png\")]"},
      {">(%[Home][Go home][/index])<", "Paragraph[Link(\"Home\", \"Go home\", \"/index\")]"},
      {"see >($[a b][c d])< and _>(%[x][y][z])<_",
       "Paragraph[Text(\"see \") Image(\"a b\", \"c d\") Text(\" and \") Bold[Link(\"x\", \"y\", \"z\")]]"},
  };
  for (const ParseCase& c : cases) EXPECT_EQ(dump_parse(c.body), c.expected) << c.body;
}

// A comment fails inside a heading or a list item, though it may follow a paragraph's text. After
// ">" the third token decides: ">(" runs out before it, while ">(*" has one that is neither "$"
// nor "%". In ">($[a][b])<3" the lexer joins the final "<" with the "3" into a heading marker, so
// the OpenAngle that must close the image is not there.
TEST(PellumParse, FailsWithTheFirstMessage) {
  const ParseCase cases[] = {
      {"<3 a <3 b", "Expected an inline element."},
      {"<3 T # note", "Expected an inline element."},
      {"~x # note", "Expected an inline element."},
      {"_bold\nmore", "Expected an inline element."},
      {"~_a\n", "Expected an inline element."},
      {"[x]", "Expected an inline element."},
      {"(x)", "Expected an inline element."},
      {"a $", "Expected an inline element."},
      {"%", "Expected an inline element."},
      {"<>", "Expected a token of type \"UserString\"!"},
      {"<a", "Unexpected end of token stream."},
      {"<a_", "Expected a token of type \"CloseAngle\"!"},
      {"<3<", "Unexpected end of token stream."},
      {">", "Unexpected end of token stream."},
      {">(", "Unexpected end of token stream."},
      {">x y\n", "Expected a linked item."},
      {">(*", "Expected a linked item."},
      {">($[][x])<", "Expected a token of type \"UserString\"!"},
      {">($[~a][b])<", "Expected a token of type \"UserString\"!"},
      {">($[a_b][c])<", "Expected a token of type \"CloseSquare\"!"},
      {">(%[a][b])<", "Expected a token of type \"OpenSquare\"!"},
      {">($[a][b])<3", "Expected a token of type \"OpenAngle\"!"},
      {">($[a][b])", "Unexpected end of token stream."},
      {"fine\nfine\n_broken\n", "Expected an inline element."},
      {"", "The supplied string cannot be empty."},
  };
  for (const ParseCase& c : cases) EXPECT_EQ(dump_parse(c.body), std::string("error: ") + c.expected) << c.body;
}

// Token lists built by hand may hold a UserString without text, which the lexer never makes.
PellumToken token(Kind kind) { return {kind, std::nullopt}; }
// An empty `value` is still a text that is present, and passes where no_text() fails.
PellumToken text(const char* value) { return {Kind::UserString, std::string(value)}; }
PellumToken no_text() { return {Kind::UserString, std::nullopt}; }

// The tokens of `body` with its UserString tokens replaced, in order, by `texts`.
std::vector<PellumToken> with_texts(std::string_view body, const std::vector<PellumToken>& texts) {
  // `body` must be one that lexes, as the result is dereferenced directly.
  std::vector<PellumToken> tokens = *lex_pellum(body);
  std::size_t next = 0;
  for (PellumToken& t : tokens) {
    // `texts` needs an entry for each UserString in `body`: at() throws when there are fewer, and
    // extra ones go unused.
    if (t.kind == Kind::UserString) t = texts.at(next++);
  }
  return tokens;
}

// "a" and "u" are the only UserString tokens of this body, so the alt text and the URL land
// between the brackets in that order.
std::vector<PellumToken> image(PellumToken alt, PellumToken url) { return with_texts(">($[a][u])<", {alt, url}); }

std::vector<PellumToken> link(PellumToken alt, PellumToken shown, PellumToken url) {
  return with_texts(">(%[a][t][u])<", {alt, shown, url});
}

// The messages show the order of the checks. An image with neither text reports the alt text
// first. An OpenAngle and a UserString without text, with nothing after them, report the end of
// the stream, so the closing angle is asked for before the text is checked. Empty texts pass in a
// link, although a body cannot produce them: "[]" lexes to no UserString at all.
TEST(PellumParse, ChecksTextsOfTokenListsMadeElsewhere) {
  struct TokenCase {
    // Owned by the case, so the span that dump_parse takes stays valid during the call.
    std::vector<PellumToken> tokens;
    const char* expected;
  };
  const TokenCase cases[] = {
      {{}, "error: Token stream cannot be empty."},
      {{no_text()}, "error: Expected link text."},
      {{token(Kind::OpenAngle), no_text(), token(Kind::CloseAngle)}, "error: Expected code."},
      {{token(Kind::OpenAngle), no_text()}, "error: Unexpected end of token stream."},
      {image(no_text(), no_text()), "error: Expected \"alt\" text."},
      {image(text("a"), no_text()), "error: Expected a URL."},
      {link(no_text(), no_text(), no_text()), "error: Expected \"alt\" text."},
      {link(text("a"), no_text(), no_text()), "error: Expected link text."},
      {link(text("a"), text("b"), no_text()), "error: Expected a URL."},
      {link(text("a"), text(""), text("")), "Paragraph[Link(\"a\", \"\", \"\")]"},
      {{token(Kind::UserComment), token(Kind::NewLine)}, "Comment"},
  };
  for (const TokenCase& c : cases) EXPECT_EQ(dump_parse(c.tokens), c.expected) << dump(c.tokens);
}

TEST(PellumTokenStream, PeeksWithoutMovingAndExpectsTheNamedKind) {
  const std::vector<PellumToken> tokens = *lex_pellum("a_");
  PellumTokenStream from_body("a_");
  PellumTokenStream from_list(tokens);
  for (PellumTokenStream* stream : {&from_body, &from_list}) {
    ASSERT_EQ(stream->peek(1)->kind, Kind::BoldText);
    // Looking past the end is an error but does not move the stream, so peek(0) still finds "a".
    EXPECT_EQ(stream->peek(2).error(), "Unexpected end of token stream.");
    EXPECT_EQ(stream->peek(0)->text, "a");
    // A token of another kind is not consumed: the next expect takes the same one.
    EXPECT_EQ(stream->expect(Kind::BoldText).error(), "Expected a token of type \"BoldText\"!");
    EXPECT_EQ(stream->expect(Kind::UserString)->text, "a");
    EXPECT_EQ(stream->expect(Kind::BoldText)->kind, Kind::BoldText);
    EXPECT_TRUE(stream->at_end());
    EXPECT_EQ(stream->peek(0).error(), "Unexpected end of token stream.");
    // At the end the missing token is reported, not the kind that was asked for.
    EXPECT_EQ(stream->expect(Kind::NewLine).error(), "Unexpected end of token stream.");
  }
}

// Each dump_step makes a new parser and a new sink, so the only state carried from one call to the
// next is the position of the stream, and the order of the calls matters.
TEST(PellumParseSteps, ReadOneElementAndLeaveTheRest) {
  constexpr auto inline_element = &PellumParser::parse_inline;
  constexpr auto list_item = &PellumParser::parse_list_item;
  constexpr auto linked_item = &PellumParser::parse_linked_item;
  PellumTokenStream stream("_a_ b\n~x\ny");
  EXPECT_EQ(dump_step(stream, inline_element), "Bold[Text(\"a\")]");
  EXPECT_EQ(dump_step(stream, inline_element), "Text(\" b\")");
  EXPECT_EQ(dump_step(stream, inline_element), "error: Expected an inline element.");
  // The failed step left the line break unread; it has to be taken here so that the list item
  // starts at its "~".
  ASSERT_TRUE(stream.expect(Kind::NewLine));
  EXPECT_EQ(dump_step(stream, list_item), "Item[Text(\"x\")]");
  EXPECT_EQ(dump_step(stream, list_item), "error: Expected a token of type \"Squiggly\"!");
  // Only "y" is left, too few tokens for the look ahead, so this reports the end. On "_x_" below,
  // which has three tokens, the same step reports a wrong item instead.
  EXPECT_EQ(dump_step(stream, linked_item), "error: Unexpected end of token stream.");
  EXPECT_EQ(dump_step(stream, inline_element), "Text(\"y\")");
  EXPECT_EQ(dump_step(stream, inline_element), "error: Unexpected end of token stream.");
  EXPECT_EQ(dump_step(stream, list_item), "error: Unexpected end of token stream.");

  PellumTokenStream linked(">(%[a][b][c])<>($[d][e])<_x_");
  // The link takes its closing "<" with it, so the next step starts at the ">" of the image.
  EXPECT_EQ(dump_step(linked, linked_item), "Link(\"a\", \"b\", \"c\")");
  EXPECT_EQ(dump_step(linked, inline_element), "Image(\"d\", \"e\")");
  EXPECT_EQ(dump_step(linked, linked_item), "error: Expected a linked item.");
}

}  // namespace
}  // namespace pellum
