// Rendering: printing, lookups, conditions, loops, with, calls, formatters, and every render
// failure with its place.

#include <gtest/gtest.h>

#include "fixture.h"

namespace tarnel::templates::testing {
namespace {

// A table row for expect_outputs. Rows only hold pointers, so the texts have to outlive the call,
// which string literals do.
struct OutputCase {
  const char* text;
  // The whole expected output, compared exactly. A row may also expect a failure: the outcome is
  // then "error: " followed by the message, as in the row that prints the object d inside a
  // "with".
  const char* output;
};

// Renders every row against the same context and reports a mismatch without stopping, so one run
// shows all the broken rows. The template text is added to the report because the line number
// alone would not tell which row failed.
void expect_outputs(const std::vector<OutputCase>& cases, const Value& context = page_context()) {
  for (const auto& c : cases) EXPECT_EQ(outcome(c.text, context), c.output) << c.text;
}

TEST(TemplateRender, PrintsScalarsWithoutEscaping) {
  // Null and the empty string both print nothing, so those rows put brackets around the tag to
  // make the empty result visible. With or without the "unescaped" formatter the "&" and the
  // apostrophe come out as they are.
  expect_outputs({
      {"<p>{ page.data.title }</p>", "<p>Tom & Jerry's</p>"},
      {"<p>{ page.data.title | unescaped }</p>", "<p>Tom & Jerry's</p>"},
      {"{ page.content }", "<p>Body</p>"},
      {"[{ data }][{ v.nothing | unescaped }]", "[][]"},
      {"{ v.yes } { v.no }", "true false"},
      {"{ v.one } { v.minus } { v.half } { v.zero }", "1 -2 0.5 0"},
      {"[{ v.empty }]", "[]"},
      {"{ page.url } { site.config.dist_dir } { site.config.user_config.author }", "/posts/hello dist Ann"},
  });
}

TEST(TemplateRender, ResolvesPathsStepByStep) {
  // A step is interpreted by the value it is applied to. In v.nested, which holds [1, 2] and [3],
  // the path "v.nested.0.1" takes element 0, then element 1 of that, and prints 2; "v.nested.1.0"
  // prints 3. Indexes count from 0.
  expect_outputs({
      {"{ site.config.copy_files.0 } { site.config.copy_files.1 }", "static robots.txt"},
      {"{ v.nested.0.1 }{ v.nested.1.0 }", "23"},
      {"{ v.0 }", "key zero"},    // a digit step on an object is a key
      {"{ v.key.1 }", "one"},
      {"{ site.iter_content.posts.1.data.title }", "Second"},
  });
}

TEST(TemplateRender, TestsTruthiness) {
  // Zero, null, the empty string and the empty array v.none are false. An object is true even
  // without keys: v.obj is empty, yet its row expects true. Negative and fractional numbers are
  // true.
  const struct {
    const char* path;
    bool truthy;
  } cases[] = {
      {"v.yes", true},   {"v.no", false},    {"v.one", true},    {"v.minus", true},
      {"v.half", true},  {"v.zero", false},  {"v.nothing", false}, {"v.text", true},
      {"v.empty", false}, {"v.list", true},  {"v.none", false},  {"v.obj", true},
      {"@root", true},
  };
  for (const auto& c : cases) {
    // The copy into a std::string is needed for the concatenation below, since two plain character
    // pointers cannot be joined with "+".
    const std::string path = c.path;
    EXPECT_EQ(outcome("{{ if " + path + " }}T{{ else }}F{{ endif }}"), c.truthy ? "T" : "F") << path;
    // The negated form must give the opposite answer for the same path, so each row also covers
    // "not" with every kind of value.
    EXPECT_EQ(outcome("{{ if not " + path + " }}T{{ else }}F{{ endif }}"), c.truthy ? "F" : "T") << path;
  }
}

TEST(TemplateRender, TakesNotAsNegationOnlyAsAWordOfItsOwn) {
  // The word "not" is itself a key here, so it can be an operand. "if not" alone looks up that
  // key, finds true and prints A; "if not not" negates the same value and prints B. A tab
  // separates the words as well as a blank does.
  const Value context = Value::object({{"notice", false}, {"ice", true}, {"not", true}});
  expect_outputs({
                     {"{{ if notice }}A{{ else }}B{{ endif }}", "B"},
                     {"{{ if not notice }}A{{ else }}B{{ endif }}", "A"},
                     {"{{ if not\tnotice }}A{{ else }}B{{ endif }}", "A"},
                     {"{{ if not }}A{{ else }}B{{ endif }}", "A"},
                     {"{{ if not not }}A{{ else }}B{{ endif }}", "B"},
                 },
                 context);
}

TEST(TemplateRender, RunsConditionalSections) {
  // An "else" belongs to the innermost open "if". In the nested row the outer condition holds, the
  // inner one does not, so 2 is printed and the outer "else" with 3 is skipped.
  expect_outputs({
      {"{{ if v.yes }}a{{ else }}b{{ endif }}", "a"},
      {"{{ if v.no }}a{{ else }}b{{ endif }}", "b"},
      {"{{ if v.no }}a{{ endif }}c", "c"},
      {"{{ if v.yes }}{{ if v.no }}1{{ else }}2{{ endif }}{{ else }}3{{ endif }}", "2"},
      // Each further "else" runs when the part before it did not.
      {"{{ if v.yes }}1{{ else }}2{{ else }}3{{ endif }}", "13"},
      {"{{ if v.no }}1{{ else }}2{{ else }}3{{ endif }}", "2"},
      // What a section that does not run holds is never looked at.
      {"{{ if v.no }}{ page.nope }{ page | bogus }{{ call nobody with x }}{{ endif }}ok", "ok"},
  });
}

TEST(TemplateRender, LoopsOverArraysWithTheLoopKeywords) {
  // @index counts from 0, and 0 is false, which makes "if @index" a separator test: nothing comes
  // before a, and a comma comes before b and c. An empty array runs the body zero times and is no
  // failure. A "with" inside the loop leaves the loop keywords usable.
  expect_outputs({
      {"{{ for p in site.iter_content.posts }}{ @index }:{ p.url } {{ endfor }}",
       "0:/posts/first 1:/posts/second "},
      {"{{ for p in site.iter_content.posts }}<a href='{ p.url }'>{ p.data.title }</a>{{ endfor }}",
       "<a href='/posts/first'>First</a><a href='/posts/second'>Second</a>"},
      {"{{ for x in v.list }}{ @first }/{ @last } {{ endfor }}", "true/false false/false false/true "},
      {"{{ for x in v.list }}{{ if @index }},{{ endif }}{ x }{{ endfor }}", "a,b,c"},
      {"{{ for x in v.list }}{{ if @first }}[{{ endif }}{ x }{{ if @last }}]{{ else }};{{ endif }}{{ endfor }}",
       "[a;b;c]"},
      {"{{ for x in v.list }}{{ if not @last }}{ x }{{ endif }}{{ endfor }}", "ab"},
      {"{{ for x in v.none }}never{{ endfor }}done", "done"},
      {"{{ for x in v.nested }}{{ for y in x }}{ y }{{ endfor }};{{ endfor }}", "12;3;"},
      // The loop keywords belong to the innermost running "for".
      {"{{ for r in v.nested }}{{ for c in r }}{ @index }{{ endfor }}|{ @index };{{ endfor }}", "01|0;0|1;"},
      {"{{ for x in v.list }}{{ with v as w }}{ @index }{{ endwith }}{{ endfor }}", "012"},
      // The element named like the array: the path is looked up before the name is bound.
      {"{{ for v in v.list }}{ v }{{ endfor }}", "abc"},
      {"{{ for x in v.nested }}{{ for x in x }}{ x }{{ endfor }}{{ endfor }}", "123"},
  });
  // The root can be looped over when it is an array itself; no key leads to it, so @root is the
  // only way to name it here.
  EXPECT_EQ(outcome("{{ for x in @root }}{ x }{ @index }{{ endfor }}", Value::array({"a", "b"})), "a0b1");
}

TEST(TemplateRender, BindsNamesOfWithAndForInnermostFirst) {
  // A lookup tries the innermost binding first and falls back to the context when no binding has
  // the name. In the row giving "xaxbxc" the inner x is v.text, the text "x", and the outer x is
  // the element: each turn prints "x", then a, b or c once "endwith" has uncovered the outer name.
  expect_outputs({
      {"{{ with page.data as d }}{ d.title }{{ endwith }}", "Tom & Jerry's"},
      {"{{ with page.data as d }}{ d }{{ endwith }}",
       "error: Expected a printable value but found array or object."},
      {"{{ with page.data as page }}{ page.title }{{ endwith }} { page.url }", "Tom & Jerry's /posts/hello"},
      {"{{ with v as x }}{ page.url }{{ endwith }}", "/posts/hello"},
      {"{{ for x in v.list }}{{ with v.text as x }}{ x }{{ endwith }}{ x }{{ endfor }}", "xaxbxc"},
      {"{{ with v.list as l }}{{ for x in l }}{ x }{{ endfor }}{{ endwith }}", "abc"},
      {"{{ with v.nested as n }}{ n.1.0 }{{ endwith }}", "3"},
  });
}

TEST(TemplateRender, PrintsTheRootAsAValue) {
  EXPECT_EQ(outcome("<{ @root }>", Value("text")), "<text>");
  // A null root prints as nothing, just as a null found by a path does.
  EXPECT_EQ(outcome("<{ @root }>", Value()), "<>");
  EXPECT_EQ(outcome("{{ if @root }}T{{ else }}F{{ endif }}", Value(0)), "F");
}

// A table row for expect_failures, for templates that compile but must fail while rendering.
struct FailureCase {
  const char* text;
  // The complete message, compared exactly, so a change to the wording, the place or the list of
  // available keys shows up here.
  const char* display;
};

// Checks that every row fails with exactly its message. Unlike expect_outputs, it looks at the
// error itself and not at the combined text that outcome returns.
void expect_failures(const std::vector<FailureCase>& cases, const Value& context = page_context()) {
  for (const auto& c : cases) {
    auto rendered = render_once(c.text, context);
    // The error may only be read when the render failed, so this check has to be fatal. It leaves
    // just this helper: the remaining rows are skipped, while the calling test carries on.
    ASSERT_FALSE(rendered) << c.text;
    EXPECT_EQ(rendered.error().display(), c.display) << c.text;
  }
}

TEST(TemplateRender, FailsLookupsAtTheFailingStep) {
  // Lines count from 1 but columns from 0. In "{ page.nope }" the place is column 7, where "nope"
  // starts, because the failing step is reported and not the start of the path. A CSS rule such as
  // "body { margin: 0 }" opens a value tag too, and "margin: 0" becomes a one-step path. An empty
  // object still gets the sentence about available values, with nothing after it.
  expect_failures({
      {"{ page.nope }",
       "Encountered rendering error on line 1, column 7. Reason: Failed to find value 'nope' from path "
       "'page.nope'. Available values at this level are 'content', 'data', 'url'"},
      {"body { margin: 0 }",
       "Encountered rendering error on line 1, column 7. Reason: Failed to find value 'margin: 0' from path "
       "'margin: 0'. Available values at this level are 'data', 'page', 'site', 'v'"},
      {"<html>\n  <p>{ page.nope }</p>",
       "Encountered rendering error on line 2, column 12. Reason: Failed to find value 'nope' from path "
       "'page.nope'. Available values at this level are 'content', 'data', 'url'"},
      // Only an object lists its keys; a null, an array or a string does not.
      {"{{ if page.data.user_config.x }}{{ endif }}",
       "Encountered rendering error on line 1, column 28. Reason: Failed to find value 'x' from path "
       "'page.data.user_config.x'."},
      {"{ site.config.copy_files.2 }",
       "Encountered rendering error on line 1, column 25. Reason: Failed to find value '2' from path "
       "'site.config.copy_files.2'."},
      {"{ v.list.x }",
       "Encountered rendering error on line 1, column 9. Reason: Failed to find value 'x' from path 'v.list.x'."},
      {"{ v.text.length }",
       "Encountered rendering error on line 1, column 9. Reason: Failed to find value 'length' from path "
       "'v.text.length'."},
      {"{ v.obj.k }",
       "Encountered rendering error on line 1, column 8. Reason: Failed to find value 'k' from path 'v.obj.k'. "
       "Available values at this level are "},
      // Empty steps are steps.
      {"{ }",
       "Encountered rendering error on line 1, column 2. Reason: Failed to find value '' from path ''. "
       "Available values at this level are 'data', 'page', 'site', 'v'"},
      {"{ page..url }",
       "Encountered rendering error on line 1, column 7. Reason: Failed to find value '' from path "
       "'page..url'. Available values at this level are 'content', 'data', 'url'"},
      // A scope's name takes the first step; the rest fails inside the bound value.
      {"{{ for p in site.iter_content.posts }}{ p.title }{{ endfor }}",
       "Encountered rendering error on line 1, column 42. Reason: Failed to find value 'title' from path "
       "'p.title'. Available values at this level are 'data', 'url'"},
      // Names end with their block.
      {"{{ with page as p }}{{ endwith }}{ p }",
       "Encountered rendering error on line 1, column 35. Reason: Failed to find value 'p' from path 'p'. "
       "Available values at this level are 'data', 'page', 'site', 'v'"},
      // With a formatter, in "with" and in "call" the keywords are ordinary names.
      {"{ @index | unescaped }",
       "Encountered rendering error on line 1, column 2. Reason: Failed to find value '@index' from path "
       "'@index'. Available values at this level are 'data', 'page', 'site', 'v'"},
      {"{{ with @root as r }}{{ endwith }}",
       "Encountered rendering error on line 1, column 8. Reason: Failed to find value '@root' from path "
       "'@root'. Available values at this level are 'data', 'page', 'site', 'v'"},
      // The value is looked up before the formatter or the template is.
      {"{ nope | bogus }",
       "Encountered rendering error on line 1, column 2. Reason: Failed to find value 'nope' from path 'nope'. "
       "Available values at this level are 'data', 'page', 'site', 'v'"},
      {"{{ call nobody with nope }}",
       "Encountered rendering error on line 1, column 20. Reason: Failed to find value 'nope' from path "
       "'nope'. Available values at this level are 'data', 'page', 'site', 'v'"},
  });
}

TEST(TemplateRender, FailsEveryOtherReason) {
  // Rows differ in whether the message carries a place: a value tag without a formatter that meets
  // an array, an object or a misused loop keyword reports none, while the same array or object
  // given to a formatter is wrapped with the formatter's place. The formatter's name is resolved
  // before the value is judged, so "{ page | bogus }" complains about the name. Names are
  // case-sensitive. All three loop keywords share the message that mentions @index.
  expect_failures({
      {"{{ for x in page }}{{ endfor }}",
       "Encountered rendering error on line 1, column 12. Reason: Expected an array for path 'page' but found "
       "a non-iterable value."},
      {"{{ for x in page.data.title }}{{ endfor }}",
       "Encountered rendering error on line 1, column 22. Reason: Expected an array for path 'page.data.title' "
       "but found a non-iterable value."},
      {"{{ for x in v.list }}{{ for y in @first }}{{ endfor }}{{ endfor }}",
       "Encountered rendering error on line 1, column 33. Reason: Expected an array for path '@first' but "
       "found a non-iterable value."},
      {"{{ for x in @index }}{{ endfor }}",
       "Encountered rendering error on line 1, column 12. Reason: Expected an array for path '@index' but "
       "found a non-iterable value."},
      {"{{ for x in @root }}{{ endfor }}",
       "Encountered rendering error on line 1, column 12. Reason: Expected an array for path '@root' but "
       "found a non-iterable value."},
      {"{ page | bogus }",
       "Encountered rendering error on line 1, column 9. Reason: Tried to call an unknown formatter 'bogus'"},
      {"{ v.text | Unescaped }",
       "Encountered rendering error on line 1, column 11. Reason: Tried to call an unknown formatter "
       "'Unescaped'"},
      {"{ v.text | }",
       "Encountered rendering error on line 1, column 10. Reason: Tried to call an unknown formatter ''"},
      {"{{ call other with page }}",
       "Encountered rendering error on line 1, column 8. Reason: Tried to call an unknown template 'other'"},
      {"{ page }", "Expected a printable value but found array or object."},
      {"{ v.list }", "Expected a printable value but found array or object."},
      {"{ @root }", "Expected a printable value but found array or object."},
      {"x\n{ page.data | unescaped }",
       "Call to value formatter \"unescaped\" on line 2, column 14 failed. Reason: Expected a printable value "
       "but found array or object."},
      {"{ @index }", "Used @index outside of a foreach block."},
      {"{ @first }", "Used @index outside of a foreach block."},
      {"{{ if @last }}{{ endif }}", "Used @index outside of a foreach block."},
      {"{{ with v.list as l }}{ @index }{{ endwith }}", "Used @index outside of a foreach block."},
  });
}

// A call makes the given value the whole context of the called template, so "entry" reads "title"
// directly instead of "data.title".
TEST(TemplateRender, CallsRegisteredTemplatesWithAPartOfTheContext) {
  TemplateEngine engine;
  // "entry" is not registered yet. Registration does not check called names; they are resolved
  // when the call runs, which also lets "tree" call itself.
  ASSERT_TRUE(engine.register_template("page", "<{ url }>{{ call entry with data }}"));
  ASSERT_TRUE(engine.register_template("entry", "[{ title }]"));
  ASSERT_TRUE(engine.register_template("list", "{{ for p in posts }}{{ call page with p }}{{ endfor }}"));
  ASSERT_TRUE(engine.register_template("tree", "{ title }{{ if child }}>{{ call tree with child }}{{ endif }}"));

  EXPECT_EQ(*render_checked(engine, "page", *page_context().find("page")), "</posts/hello>[Tom & Jerry's]");
  EXPECT_EQ(*render_checked(engine, "list", *page_context().find("site")->find("iter_content")),
            "</posts/first>[First]</posts/second>[Second]");
  // The recursion ends at the leaf because its child is null and therefore false. The key has to
  // be there all the same: a condition on a missing key is a lookup failure, not false.
  const Value tree = Value::object(
      {{"title", "top"},
       {"child", Value::object({{"title", "mid"}, {"child", Value::object({{"title", "leaf"}, {"child", nullptr}})}})}});
  EXPECT_EQ(*render_checked(engine, "tree", tree), "top>mid>leaf");
  // The called template starts with a fresh scope stack: the caller's names and loop are gone.
  const Value strings = Value::object({{"l", Value::array({"a", "b"})}});
  ASSERT_TRUE(engine.register_template("names", "{{ for x in l }}{{ call inner with x }}{{ endfor }}"));
  // Without a loop of its own, the called template may not use @index although its caller is
  // inside a "for". The reported column 24 is where the name "inner" starts: 16 characters of
  // "for" tag, then 8 of "{{ call ".
  ASSERT_TRUE(engine.register_template("inner", "{ @index }"));
  EXPECT_EQ(render_checked(engine, "names", strings).error().display(),
            "Call to sub-template \"inner\" on line 1, column 24 failed. Reason: Used @index outside of a "
            "foreach block.");
  // Registering "inner" again replaces it for "names" too, without registering "names" anew. The
  // context is now the string "a", which has no keys, so the message lists no available values.
  ASSERT_TRUE(engine.register_template("inner", "{ x }"));
  EXPECT_EQ(render_checked(engine, "names", strings).error().display(),
            "Call to sub-template \"inner\" on line 1, column 24 failed. Reason: Encountered rendering error on "
            "line 1, column 2. Reason: Failed to find value 'x' from path 'x'.");
  ASSERT_TRUE(engine.register_template("inner", "{ @root }"));
  EXPECT_EQ(*render_checked(engine, "names", strings), "ab");
}

// Each call adds exactly one wrapper around the failure below it, outermost first, with the place
// of the call in the calling template. The innermost reason keeps its own place in the template
// where it arose.
TEST(TemplateRender, WrapsFailuresOnceForEveryCall) {
  TemplateEngine engine;
  ASSERT_TRUE(engine.register_template("outer", "{{ call middle with site }}"));
  ASSERT_TRUE(engine.register_template("middle", "x\n  {{ call inner with config }}"));
  ASSERT_TRUE(engine.register_template("inner", "{ dist_dir.nope }"));
  EXPECT_EQ(render_checked(engine, "outer", page_context()).error().display(),
            "Call to sub-template \"middle\" on line 1, column 8 failed. Reason: Call to sub-template \"inner\" on "
            "line 2, column 10 failed. Reason: Encountered rendering error on line 1, column 11. Reason: Failed to "
            "find value 'nope' from path 'dist_dir.nope'.");
  ASSERT_TRUE(engine.register_template("inner", "{ copy_files | unescaped }"));
  EXPECT_EQ(render_checked(engine, "outer", page_context()).error().display(),
            "Call to sub-template \"middle\" on line 1, column 8 failed. Reason: Call to sub-template \"inner\" on "
            "line 2, column 10 failed. Reason: Call to value formatter \"unescaped\" on line 1, column 15 failed. "
            "Reason: Expected a printable value but found array or object.");
  // A template that calls itself gets the given value as its whole context.
  ASSERT_TRUE(engine.register_template("self", "{{ call self with page }}"));
  EXPECT_EQ(render_checked(engine, "self", page_context()).error().display(),
            "Call to sub-template \"self\" on line 1, column 8 failed. Reason: Encountered rendering error on "
            "line 1, column 18. Reason: Failed to find value 'page' from path 'page'. Available values at this "
            "level are 'content', 'data', 'url'");
  // The error is kept by value, so the three checks below read the failure of one render.
  const TemplateError error = render_checked(engine, "self", page_context()).error();
  EXPECT_EQ(error.kind(), TemplateError::Kind::SubTemplate);
  EXPECT_EQ(error.name(), "self");
  // The place is that of the outermost call, not that of the failed lookup inside it. The extra
  // parentheses keep the preprocessor from taking the comma in the braces for an argument
  // separator.
  EXPECT_EQ(error.place(), (TemplatePlace{1, 8}));
}

// The template is compiled once and rendered with three contexts, so nothing from an earlier
// render may show up in a later one.
TEST(TemplateEngine, RendersOneCompiledTemplateForManyContexts) {
  TemplateEngine engine;
  ASSERT_TRUE(engine.register_template("post", "<h1>{ page.data.title }</h1>{ page.content }"));
  for (const char* title : {"One", "Two", "Three"}) {
    // The content is null and prints nothing, which is why the expected text ends with the
    // heading.
    const Value context = Value::object(
        {{"page", Value::object({{"data", Value::object({{"title", title}})}, {"content", nullptr}})}});
    EXPECT_EQ(*render_checked(engine, "post", context), std::string("<h1>") + title + "</h1>");
  }
}

TEST(TemplateEngine, AppendsOutputAndDiscardsItOnFailure) {
  TemplateEngine engine;
  ASSERT_TRUE(engine.register_template("ok", "{ v.text }"));
  // The failing tag comes last on purpose: by then "lots of output x before " has already been
  // produced, and none of it may remain in the caller's string.
  ASSERT_TRUE(engine.register_template("late", "lots of output { v.text } before { v.nope }"));
  std::string out = "kept:";
  ASSERT_TRUE(engine.render_to(out, "ok", page_context()));
  EXPECT_EQ(out, "kept:x");
  EXPECT_FALSE(engine.render_to(out, "late", page_context()));
  // After the failure the string is what it was before the call, including what the earlier
  // successful render appended.
  EXPECT_EQ(out, "kept:x");
}

// Thirty nested loops over two items would print 2^30 times: the limit stops them near its size, in a
// called template too, and leaves nothing behind.
TEST(TemplateEngine, StopsOutputThatGrowsPastTheLimit) {
  // Builds 30 nested loops around "ab". Without a limit that would be 2^30 times 2 bytes, about 2
  // GiB, so this test also depends on the render stopping early and not measuring a finished
  // output.
  std::string loops;
  for (int i = 0; i < 30; ++i) loops += "{{ for x" + std::to_string(i) + " in two }}";
  loops += "ab";
  for (int i = 0; i < 30; ++i) loops += "{{ endfor }}";
  TemplateEngine engine;
  ASSERT_TRUE(engine.register_template("loops", loops));
  ASSERT_TRUE(engine.register_template("caller", "{{ call loops with v }}"));
  ASSERT_TRUE(engine.register_template("small", "{{ for x in two }}abc{{ endfor }}"));
  const Value two = Value::array({Value(1), Value(2)});
  // "two" is present twice: at the root for "loops", and inside v for "caller", because the called
  // template sees nothing but v.
  const Value context = Value::object({{"two", two}, {"v", Value::object({{"two", two}})}});
  for (const char* name : {"loops", "caller"}) {
    std::string out = "kept:";
    const auto rendered = engine.render_to(out, name, context, 1000);
    ASSERT_FALSE(rendered) << name;
    // The kind is TooLarge for "caller" as well: passing the limit inside a called template is not
    // wrapped as a sub-template failure, and the message is the same.
    EXPECT_EQ(rendered.error().kind(), TemplateError::Kind::TooLarge) << name;
    EXPECT_EQ(rendered.error().display(), "The output grew past 1000 bytes.") << name;
    EXPECT_EQ(out, "kept:") << name;
    // A check counts what it would append from nothing, and meets the limit alike.
    EXPECT_EQ(render_checked(engine, name, context, 1000).error().kind(), TemplateError::Kind::TooLarge);
  }
  std::string out;
  // "small" prints "abc" twice, 6 bytes in all: a limit of 6 lets it through and a limit of 5
  // fails it, so the comparison must not be off by one.
  EXPECT_TRUE(engine.render_to(out, "small", context, 6));  // exactly the limit is allowed
  EXPECT_EQ(out, "abcabc");
  EXPECT_FALSE(engine.render_to(out, "small", context, 5));
  EXPECT_EQ(*render_checked(engine, "small", context, 6), "abcabc");
  EXPECT_FALSE(render_checked(engine, "small", context, 5));
}

TEST(TemplateEngine, KnowsOnlyRegisteredNames) {
  TemplateEngine engine;
  // A name unknown to the engine itself is reported without a place, since no call tag led to it;
  // the same failure inside a template has a line and a column.
  EXPECT_EQ(render_checked(engine, "post", Value()).error().display(), "Tried to call an unknown template 'post'");
  ASSERT_TRUE(engine.register_template("post", "first"));
  ASSERT_FALSE(engine.register_template("post", "{{ if }}"));  // a failed compile keeps the old one
  EXPECT_EQ(*render_checked(engine, "post", Value()), "first");
  // A successful registration under a known name replaces the old template.
  ASSERT_TRUE(engine.register_template("post", "second"));
  EXPECT_EQ(*render_checked(engine, "post", Value()), "second");
}

}  // namespace
}  // namespace tarnel::templates::testing
