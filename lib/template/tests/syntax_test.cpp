// The surface of the language: literal text, the escape of "{", comments, where tags end, and
// the trimming marks.

#include <gtest/gtest.h>

#include "fixture.h"

namespace tarnel::templates::testing {
namespace {

struct OutputCase {
  const char* text;
  const char* output;
};

void expect_outputs(const std::vector<OutputCase>& cases) {
  for (const auto& c : cases) EXPECT_EQ(outcome(c.text), c.output) << c.text;
}

TEST(TemplateSyntax, CopiesLiteralTextUnchanged) {
  expect_outputs({
      {"", ""},
      {"<p class='a'>&amp; \"quoted\"</p>", "<p class='a'>&amp; \"quoted\"</p>"},
      {"a } b }}", "a } b }}"},
      {"back\\slash", "back\\slash"},
      {"ends with a backslash \\", "ends with a backslash \\"},
      {"line\r\nfeeds\n", "line\r\nfeeds\n"},
      {"caf\xC3\xA9 \xE6\x97\xA5", "caf\xC3\xA9 \xE6\x97\xA5"},
  });
}

TEST(TemplateSyntax, BackslashMakesTheNextBraceLiteral) {
  expect_outputs({
      {"\\{ not a tag }", "{ not a tag }"},
      {"body \\{ margin: 0 }", "body { margin: 0 }"},
      {"\\{\\{ x }}", "{{ x }}"},
      {"\\{# not a comment #}", "{# not a comment #}"},
      {"a\\\\{ v.text }", "a\\{ v.text }"},     // one backslash escapes, the other stays
      {"\\{{ v.text }", "{x"},                    // the escaped brace, then a value tag
      {"{ v.text }\\{ v.text }", "x{ v.text }"},  // an escape right after a tag
      {"\\{", "{"},
  });
}

TEST(TemplateSyntax, TagsEndAtTheirFirstClosingCharacters) {
  expect_outputs({
      {"{ v.text }}", "x}"},
      {"{{ if v.yes }}}a{{ endif }}", "}a"},
      {"{#}#}after", "after"},
      {"{# a } b }} #}after", "after"},
      {"{ v.text }\r\n", "x\r\n"},
      {"{v.text|unescaped}", "x"},
      {"{   v.text   |   unescaped   }", "x"},
  });
}

TEST(TemplateSyntax, CommentsProduceNothing) {
  expect_outputs({
      {"a {# note #} b", "a  b"},
      {"{# { v.nope } {{ bogus }} #}", ""},
  });
}

TEST(TemplateSyntax, TrimmingMarksRemoveWhiteSpaceOfTheNeighbouringLiterals) {
  expect_outputs({
      {"a  {{- if v.yes -}}  b{{ endif }}", "ab"},
      {"a  {{- if v.yes }}  b{{ endif }}", "a  b"},
      {"a  {{ if v.yes -}}  b{{ endif }}", "a  b"},
      {"a  {- v.text -}  b", "axb"},
      {"a {#- note -#} b", "ab"},
      {"a {#-note-#} b", "ab"},
      {"x\n\t {- v.text }", "xx"},
      {"{ v.text -}\n\n  y", "xy"},
      {"a\r\n {- v.text -}\r\n b", "axb"},
      // Unicode white space (ideographic space, no-break space, next line) is trimmed too.
      {"a\xE3\x80\x80{- v.text -}\xC2\xA0\xC2\x85" "b", "axb"},
      // A zero-width space is not white space.
      {"a\xE2\x80\x8B{- v.text }", "a\xE2\x80\x8Bx"},
      // Only a literal right next to the tag is trimmed; a comment in between stops it.
      {"a {#c#}{- v.text }", "a x"},
      {"{ v.text -}{#c#} b", "x b"},
      {"{ v.text }{- v.text }", "xx"},
      // A literal of white space between two marks disappears; so does one trimmed from one side.
      {"{ v.text -}   {- v.text }", "xx"},
      {"[  {- v.text }", "[x"},
      // Trimming stops at the first character that is not white space, an escaped brace included.
      {"{ v.text -}  \\{ }", "x{ }"},
      {"a \\{  {- v.text }", "a {x"},
      // In a block tag the keyword starts after the mark.
      {"a {{- endif -}} b", "error: Failed to parse the template (line 1, column 6). Reason: Found a closing "
                            "endif or else which doesn't match with a preceding if."},
  });
}

TEST(TemplateSyntax, MarksAreTakenFromTheTrimmedInnerText) {
  const Value context = Value::object({{"a-b", "dash"}, {"a", "plain"}, {"", "empty"}});
  EXPECT_EQ(outcome("{ a-b }", context), "dash");
  EXPECT_EQ(outcome("[ {   -   a   -   } ]", context), "[plain]");
  EXPECT_EQ(outcome("[ {-} ]", context), "[empty ]");
  EXPECT_EQ(outcome("[ {--} ]", context), "[empty]");
}

}  // namespace
}  // namespace tarnel::templates::testing
