// Compile failures: every reason, at its place.

#include <gtest/gtest.h>

#include "fixture.h"

namespace tarnel::templates::testing {
namespace {

// One text that must not compile, with the failure it must give. The text also labels each check,
// so a failing row can be told from the others.
struct CompileCase {
  const char* text;
  // Lines count from 1 but columns from 0, in bytes. In "{{ for x in y }}{{ endfor y }}" the first
  // tag takes 16 bytes and "{{ endfor " another 10, which puts the stray argument at column 26.
  std::size_t line;
  std::size_t column;
  // Compared with reason() alone, so it leaves out the "Failed to parse the template" text that
  // display() puts in front.
  const char* reason;
};

// Runs each row through registration and checks kind, reason and place separately, so a wrong
// column shows up apart from a wrong message. A row's place depends on the kind of fault: the
// opening brace for an unclosed tag, the keyword for a bad block, the argument text for a stray
// argument.
TEST(TemplateCompile, FailsWithEachReasonAtItsPlace) {
  const CompileCase cases[] = {
      // A tag must close on its own line; the place is the tag's opening brace.
      {"{# open", 1, 0, "Expected a closing '#}' but found end-of-line instead."},
      {"ab{{ if x }\n}}", 1, 2, "Expected a closing '}}' but found end-of-line instead."},
      {"line one\n{ page.url", 2, 0, "Expected a closing '}' but found end-of-line instead."},
      {"x\r\n  { a\r\n}", 2, 2, "Expected a closing '}' but found end-of-line instead."},
      {"{#}", 1, 0, "Expected a closing '#}' but found end-of-line instead."},
      {"{{ if x }", 1, 0, "Expected a closing '}}' but found end-of-line instead."},
      // Block keywords, at the keyword.
      {"{{}}", 1, 2, "Unknown block type ''"},
      {"{{ page.url }}", 1, 3, "Unknown block type 'page.url'"},
      {"{{ IF x }}{{ endif }}", 1, 3, "Unknown block type 'IF'"},
      {"{{- endiff -}}", 1, 4, "Unknown block type 'endiff'"},
      // Closing tags take no arguments; the place is the arguments.
      {"{{ if x }}{{ else y }}{{ endif }}", 1, 18, "Unexpected text 'y'"},
      {"{{ if x }}{{ endif  y z }}", 1, 20, "Unexpected text 'y z'"},
      {"{{ for x in y }}{{ endfor y }}", 1, 26, "Unexpected text 'y'"},
      {"{{ with y as x }}{{ endwith x }}", 1, 28, "Unexpected text 'x'"},
      // Closing tags must match the innermost open block.
      {"{{ endif }}", 1, 3, "Found a closing endif or else which doesn't match with a preceding if."},
      {"{{ else }}", 1, 3, "Found a closing endif or else which doesn't match with a preceding if."},
      {"{{ for x in y }}{{ endif }}", 1, 19,
       "Found a closing endif or else which doesn't match with a preceding if."},
      {"{{ if x }}{{ endfor }}", 1, 13, "Found a closing endfor which doesn't match with a preceding for."},
      {"{{ with y as x }}{{ endfor }}", 1, 20,
       "Found a closing endfor which doesn't match with a preceding for."},
      {"{{ endwith }}", 1, 3, "Found a closing endwith that doesn't match with a preceeding with."},
      {"{{ for x in y }}{{ endwith }}", 1, 19,
       "Found a closing endwith that doesn't match with a preceeding with."},
      // A block still open at the end: the keyword of the innermost one.
      {"{{ if x }}", 1, 3, "Expected block-closing tag, but reached the end of input."},
      {"{{ if x }}\n{{ else }}", 2, 3, "Expected block-closing tag, but reached the end of input."},
      {"{{ for x in y }}{{ with a as b }}", 1, 19, "Expected block-closing tag, but reached the end of input."},
      {"{{ with a as b }}{{ if c }}{{ endif }}", 1, 3,
       "Expected block-closing tag, but reached the end of input."},
      // Separators of for, with and call are the words with one blank on both sides.
      {"{{ for x }}{{ endfor }}", 1, 7, "Unable to parse for block text 'x'"},
      {"{{ for x in }}{{ endfor }}", 1, 7, "Unable to parse for block text 'x in'"},
      {"{{ for x\tin y }}{{ endfor }}", 1, 7, "Unable to parse for block text 'x\tin y'"},
      {"{{ with a }}{{ endwith }}", 1, 8, "Expected 'as <path>' in with block, but found \"a\" instead"},
      {"{{ call t }}", 1, 8, "Unable to parse call block text 't'"},
      {"{{ call }}", 1, 7, "Unable to parse call block text ''"},
      // Paths that begin with "@" must be one of the keywords, wherever they stand.
      {"{ @foo }", 1, 2, "Invalid keyword name '@foo'"},
      {"{ @index.x }", 1, 2, "Invalid keyword name '@index.x'"},
      {"{ @Root | unescaped }", 1, 2, "Invalid keyword name '@Root'"},
      {"{{ if not @Index }}{{ endif }}", 1, 10, "Invalid keyword name '@Index'"},
      {"{{ for x in @nope }}{{ endfor }}", 1, 12, "Invalid keyword name '@nope'"},
      {"{{ with @ as x }}{{ endwith }}", 1, 8, "Invalid keyword name '@'"},
      {"{{ call t with @rootx }}", 1, 15, "Invalid keyword name '@rootx'"},
      // Columns count bytes, lines count line feeds.
      {"\xC3\xA9{{ endif }}", 1, 5, "Found a closing endif or else which doesn't match with a preceding if."},
      {"a\nbc\n  {{ endfor }}", 3, 5, "Found a closing endfor which doesn't match with a preceding for."},
  };
  for (const auto& c : cases) {
    // A new engine for each row, because every row registers under the same name and
    // has_template() below must answer for this row alone.
    TemplateEngine engine;
    auto registered = engine.register_template("t", c.text);
    // ASSERT leaves the whole test, skipping the remaining rows; it has to, as there would be no
    // error() to read from a registration that succeeded.
    ASSERT_FALSE(registered) << c.text;
    const TemplateError& error = registered.error();
    EXPECT_EQ(error.kind(), TemplateError::Kind::Compile) << c.text;
    EXPECT_EQ(error.reason(), c.reason) << c.text;
    // The extra parentheses are needed: the preprocessor does not group by braces and would split
    // the macro's arguments at the comma.
    EXPECT_EQ(error.place(), (TemplatePlace{c.line, c.column})) << c.text;
    // A failed registration must leave nothing behind under the name.
    EXPECT_FALSE(engine.has_template("t")) << c.text;
  }
}

TEST(TemplateCompile, ShowsLineColumnAndReason) {
  EXPECT_EQ(outcome("{{ endif }}"),
            "error: Failed to parse the template (line 1, column 3). Reason: Found a closing endif or else "
            "which doesn't match with a preceding if.");
  EXPECT_EQ(outcome("line one\n{ page.url"),
            "error: Failed to parse the template (line 2, column 0). Reason: Expected a closing '}' but found "
            "end-of-line instead.");
}

// The condition v.no is false in the page context, so rendering would skip the bad tag; compiling
// still has to reject it. The first tag is 13 bytes long and "{{ " adds 3, hence column 16.
TEST(TemplateCompile, FailsForFaultsInPartsThatWouldNeverRender) {
  EXPECT_EQ(outcome("{{ if v.no }}{{ bogus }}{{ endif }}"),
            "error: Failed to parse the template (line 1, column 16). Reason: Unknown block type 'bogus'");
}

// This tag has two faults, a stray argument at column 9 and no open if for the keyword at column
// 3. Only the first one found is reported, so the expected column pins the order of the two
// checks.
TEST(TemplateCompile, ChecksArgumentsBeforeTheEnclosingBlock) {
  EXPECT_EQ(outcome("{{ endif x }}"),
            "error: Failed to parse the template (line 1, column 9). Reason: Unexpected text 'x'");
}

// Names are not resolved while compiling: the list holds an unknown formatter and calls to "t",
// which is not registered yet at that point. It also pins that an if block may hold a second else.
TEST(TemplateCompile, AcceptsEveryWellFormedTag) {
  const char* texts[] = {
      "",
      "plain text only",
      "{# a comment #}{#- trimmed -#}",
      "{ a } { a.b.0 } { @index } { @first } { @last } { @root } { a | unescaped } { a | unknown }",
      "{{ if a }}{{ else }}{{ endif }}{{ if not a }}{{ endif }}",
      "{{ for x in a }}{{ endfor }}{{ for x in @root }}{{ endfor }}",
      "{{ with a as b }}{{ endwith }}{{ call t with a }}{{ call t with @index }}",
      "{{ if a }}{{ for x in b }}{{ with x as y }}{ y }{{ endwith }}{{ endfor }}{{ endif }}",
      "{{ if a }}1{{ else }}2{{ else }}3{{ endif }}",
      "trailing backslash \\",
  };
  for (const char* text : texts) {
    TemplateEngine engine;
    // EXPECT rather than ASSERT, so one rejected text does not hide the results of those after it.
    EXPECT_TRUE(engine.register_template("t", text)) << text;
    EXPECT_TRUE(engine.has_template("t")) << text;
  }
}

}  // namespace
}  // namespace tarnel::templates::testing
