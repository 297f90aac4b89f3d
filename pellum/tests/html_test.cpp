/*
 * Checks the HTML made from Pellum bodies along two routes: pellum_to_html in one call, and
 * lex_pellum, parse_pellum and render_pellum in turn. Both routes give their HTML or their failure
 * as a single string, so the tables of bodies, and a run of generated ones, can hold them to the
 * same outcome. The last tests build statements and nodes by hand and pass them straight to the
 * render functions.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pellum/pellum.h"
#include "tarnel/base/text.h"

namespace pellum {
namespace {

struct HtmlCase {
  std::string_view body;
  const char* expected;
};

// The same body through the three steps one by one.
std::string render_in_steps(std::string_view body) {
  auto tokens = lex_pellum(body);
  if (!tokens) return "error: " + tokens.error();
  auto statements = parse_pellum(*tokens);
  if (!statements) return "error: " + statements.error();
  auto html = render_pellum(*statements);
  return html ? *html : "error: " + html.error();
}

// Failures take the same "error: " form as in render_in_steps, so a body that fails must fail with
// the same message on both routes.
std::string render_at_once(std::string_view body) {
  auto html = pellum_to_html(body);
  return html ? *html : "error: " + html.error();
}

// EXPECT rather than ASSERT lets the second route and the remaining cases run after a mismatch;
// the body is printed to tell the cases apart.
void expect_html(const HtmlCase& c) {
  EXPECT_EQ(render_at_once(c.body), c.expected) << c.body;
  EXPECT_EQ(render_in_steps(c.body), c.expected) << c.body;
}

// The level is the number of leading "<3" marks and is not capped at six: twelve give h12. A
// heading or list mark can end a paragraph without a line break, as in "abc<3def". A comment
// counts as a statement that writes nothing, so a body with just a comment gives an empty string,
// not an error.
TEST(PellumHtml, WritesOneElementPerStatementBackToBack) {
  const HtmlCase cases[] = {
      {"Hello\nWorld", "<p>Hello</p><p>World</p>"},
      {"<3<3 Title", "<h2> Title</h2>"},
      {"<3<3<3<3<3<3<3 x", "<h7> x</h7>"},
      {"<3<3<3<3<3<3<3<3<3<3<3<3\n", "<h12></h12>"},
      {"<3\n", "<h1></h1>"},
      {"~one\n~two", "<ul><li>one</li><li>two</li></ul>"},
      {"~\n", "<ul><li></li></ul>"},
      {"# only a comment", ""},
      {"a\n# c\n\nb", "<p>a</p><p>b</p>"},
      {"<3 Hi\nText", "<h1> Hi</h1><p>Text</p>"},
      {"abc<3def", "<p>abc</p><h1>def</h1>"},
      {"*x*~y", "<p><i>x</i></p><ul><li>y</li></ul>"},
  };
  for (const HtmlCase& c : cases) expect_html(c);
}

// In "_a _b_" the second underscore closes the first span, b is plain text, and the third opens a
// span that the end of the body closes empty. In the last case the list item takes the line break,
// so c still belongs to the bold span.
TEST(PellumHtml, WritesInlineElements) {
  const HtmlCase cases[] = {
      {"_a *b* c_", "<p><strong>a <i>b</i> c</strong></p>"},
      {"_a _b_", "<p><strong>a </strong>b<strong></strong></p>"},
      {"<printf>", "<p><code>printf</code></p>"},
      {">($[Logo][/img/logo.png])<", "<p><img alt=\"Logo\" src=\"/img/logo.png\"/></p>"},
      {">(%[Home][Go home][/index])<", "<p><a alt=\"Home\" href=\"/index\">Go home</a></p>"},
      {"_*a*~b\nc_", "<p><strong><i>a</i><li>b</li>c</strong></p>"},
  };
  for (const HtmlCase& c : cases) expect_html(c);
}

// An entity in the body stays as it is: &amp; does not become &amp;amp;.
TEST(PellumHtml, CopiesTextsWithoutEscaping) {
  const HtmlCase cases[] = {
      {"Fish &amp; chips", "<p>Fish &amp; chips</p>"},
      {">($[say \"hi\" & 'bye'][a?b=1&c=2])<", "<p><img alt=\"say \"hi\" & 'bye'\" src=\"a?b=1&c=2\"/></p>"},
      {">(%[\"][&lt;][\"])<", "<p><a alt=\"\"\" href=\"\"\">&lt;</a></p>"},
      {"<a && b>", "<p><code>a && b</code></p>"},
      {"caf\xC3\xA9 ~ \xF0\x9F\x98\x80", "<p>caf\xC3\xA9 ~ \xF0\x9F\x98\x80</p>"},
  };
  for (const HtmlCase& c : cases) expect_html(c);
}

// Line breaks alone give no statements, which is a failure, unlike a lone comment. The open bold
// in "_bad" fails at the line break, although the end of the body would have closed it.
TEST(PellumHtml, FailsWithTheMessageOfTheStepThatFailed) {
  const HtmlCase cases[] = {
      {"", "error: The supplied string cannot be empty."},
      {"\n\n", "error: Statement vector cannot be empty."},
      {"\r\n", "error: Statement vector cannot be empty."},
      {"ok\n_bad\n", "error: Expected an inline element."},
      {"<3 a <3", "error: Expected an inline element."},
      {">($[a][b])", "error: Unexpected end of token stream."},
      {">x", "error: Unexpected end of token stream."},
      {">x y\n", "error: Expected a linked item."},
  };
  for (const HtmlCase& c : cases) expect_html(c);
}

// Random bodies of markup pieces, with a few stray characters, reach every path of the grammar
// (about two in five render, the rest fail); rendering at once and in steps must agree on each.
TEST(PellumHtml, RendersRandomBodiesTheSameAtOnceAndInSteps) {
  constexpr std::string_view kPieces[] = {"_",   "*",         "~",  "<3", " a", "b~c", "\n", "\r\n", "# n",
                                          "<c>", ">($[a][u])<", ">(%[a][t][u])<"};
  constexpr std::string_view kStrays[] = {"<", ">", "(", ")", "$", "%", "[", "]", "\r"};
  // The fixed seed gives the same bodies on every run, so a mismatch can be repeated.
  std::uint64_t state = 7;
  auto next = [&state](std::size_t limit) {
    // Unsigned arithmetic wraps modulo 2^64 as the generator needs. Its low bits repeat after
    // short periods, so the top 31 bits are used.
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::size_t>((state >> 33) % limit);
  };
  for (int round = 0; round < 20000; ++round) {
    std::string body;
    // One to twelve pieces, so the body is not empty; about one in ten is a stray.
    for (std::size_t pieces = 1 + next(12); pieces > 0; --pieces) {
      body += next(10) == 0 ? kStrays[next(std::size(kStrays))] : kPieces[next(std::size(kPieces))];
    }
    ASSERT_EQ(render_at_once(body), render_in_steps(body)) << tarnel::quoted(body);
  }
}

PellumStatement statement(PellumStatementKind kind, std::vector<PellumNode> nodes, std::size_t level = 0) {
  PellumStatement s;
  s.kind = kind;
  s.level = level;
  s.nodes = std::move(nodes);
  return s;
}

TEST(PellumRender, RendersStatementsAndNodesMadeElsewhere) {
  EXPECT_EQ(render_pellum({}).error(), "Statement vector cannot be empty.");

  const std::vector<PellumStatement> comment_only = {statement(PellumStatementKind::Comment, {})};
  EXPECT_EQ(*render_pellum(comment_only), "");
  // The text given to the comment is dropped without a failure.
  EXPECT_EQ(*render_statement(statement(PellumStatementKind::Comment, {PellumNode::make_text("kept?")})), "");

  // The paragraph is valid, but the list holds a text node where a list item belongs; that fails
  // the whole rendering, with no partial HTML.
  const std::vector<PellumStatement> bad_list = {
      statement(PellumStatementKind::Paragraph, {PellumNode::make_text("a")}),
      statement(PellumStatementKind::List,
                {PellumNode::make_span(PellumNodeKind::ListItem), PellumNode::make_text("x")}),
  };
  EXPECT_EQ(render_pellum(bad_list).error(), "Unexpected statement type.");
  EXPECT_EQ(render_statement(bad_list[1]).error(), "Unexpected statement type.");

  // This level does not fit in 32 bits, so narrowing it on the way to the tag would show.
  EXPECT_EQ(*render_statement(statement(PellumStatementKind::Heading, {}, 12345678901234)),
            "<h12345678901234></h12345678901234>");
  EXPECT_EQ(*render_statement(statement(PellumStatementKind::Paragraph, {})), "<p></p>");
}

// Nodes render without a statement around them, here even a bold directly inside a bold.
TEST(PellumRender, RendersEachNodeKind) {
  using K = PellumNodeKind;
  const std::pair<PellumNode, const char*> cases[] = {
      {PellumNode::make_text("t"), "t"},
      {PellumNode::make_code("c"), "<code>c</code>"},
      {PellumNode::make_image("a", "u"), "<img alt=\"a\" src=\"u\"/>"},
      {PellumNode::make_link("a", "t", "u"), "<a alt=\"a\" href=\"u\">t</a>"},
      {PellumNode::make_span(K::ListItem, {PellumNode::make_text("x")}), "<li>x</li>"},
      {PellumNode::make_span(K::Bold, {PellumNode::make_span(K::Bold)}), "<strong><strong></strong></strong>"},
      {PellumNode::make_span(K::Italic, {PellumNode::make_text("x"), PellumNode::make_code("y")}),
       "<i>x<code>y</code></i>"},
  };
  for (const auto& [node, expected] : cases) EXPECT_EQ(render_node(node), expected);
}

}  // namespace
}  // namespace pellum
