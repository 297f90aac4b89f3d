/*
 * Checks the HTML that pellum_to_html writes for whole bodies, and the message it gives when a
 * body fails. Each test is a table of bodies and expected strings. render folds success and
 * failure into one string, so expect_html compares both in the same way.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "pellum/pellum.h"

namespace pellum {
namespace {

struct HtmlCase {
  std::string_view body;
  const char* expected;
};

std::string render(std::string_view body) {
  auto html = pellum_to_html(body);
  return html ? *html : "error: " + html.error();
}

void expect_html(const HtmlCase& c) { EXPECT_EQ(render(c.body), c.expected) << c.body; }

// The heading level is the number of leading "<3" markers and goes into the tag as it is, so
// twelve of them give h12. A comment writes nothing: "a\n# c\n\nb" gives just the two paragraphs.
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

// In "_a _b_" the second "_" closes the bold span and the third opens another, which ends empty
// with the tokens. A "~" inside a span writes a list item with no ul around it.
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

// "\n\n" holds no statement and is an error here, while a lone comment counts as a statement and
// renders as an empty text.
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

}  // namespace
}  // namespace pellum
