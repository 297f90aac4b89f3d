// Nesting far deeper than any real layout: compiling, rendering and destroying must neither
// exhaust the stack nor slow down more than linearly.

#include <gtest/gtest.h>

#include "fixture.h"

namespace tarnel::templates::testing {
namespace {

// At just 100 bytes of stack a level, recursion this deep would need 10 MB, more than the usual 8
// MB main-thread stack on Linux.
constexpr int kDepth = 100'000;

std::string repeat(std::string_view piece, int times) {
  std::string text;
  text.reserve(piece.size() * static_cast<std::size_t>(times));
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// Each case opens one kind of block kDepth times around a single "x", so the output stays one byte
// long however deep the nest. The list has one element to keep the loops from multiplying, and the
// second case reaches its "x" through the else branches.
TEST(TemplateNesting, RendersDeeplyNestedBlocksOfEachKind) {
  const Value context = Value::object({{"yes", true}, {"l", Value::array({"e"})}, {"a", "A"}});
  const struct {
    const char* open;
    const char* close;
    const char* expected;
  } cases[] = {
      {"{{ if yes }}", "{{ endif }}", "x"},
      {"{{ if not yes }}{{ else }}", "{{ endif }}", "x"},
      {"{{ for e in l }}", "{{ endfor }}", "x"},
      {"{{ with a as a }}", "{{ endwith }}", "x"},
  };
  for (const auto& c : cases) {
    const std::string text = repeat(c.open, kDepth) + "x" + repeat(c.close, kDepth);
    EXPECT_EQ(outcome(text, context), c.expected) << c.open;
  }
}

TEST(TemplateNesting, ResolvesNamesAtEveryLevelOfAMixedNest) {
  const Value context = Value::object({{"yes", true}, {"l", Value::array({"e"})}, {"a", "A"}});
  std::string text;
  for (int i = 0; i < kDepth; ++i) {
    switch (i % 3) {
      case 0: text += "{{ if yes }}{ a }"; break;
      case 1: text += "{{ for e in l }}{ e }"; break;
      case 2: text += "{{ with a as w }}{ w }"; break;
    }
  }
  // Closers must come in reverse order of the openers. Both loops choose by i % 3, so the entries
  // here have to stay in the order of the cases above.
  for (int i = kDepth - 1; i >= 0; --i) {
    const char* closers[] = {"{{ endif }}", "{{ endfor }}", "{{ endwith }}"};
    text += closers[i % 3];
  }
  auto rendered = render_once(text, context);
  ASSERT_TRUE(rendered) << rendered.error().display();
  // Each level prints one byte: "A" from a, "e" from the loop, then "A" again through w, which
  // repeats as "AeA".
  EXPECT_EQ(rendered->size(), static_cast<std::size_t>(kDepth));
  EXPECT_EQ(rendered->substr(0, 6), "AeAAeA");
}

TEST(TemplateNesting, ReportsAnUnclosedDeepNestAtItsInnermostBlock) {
  const std::string text = repeat("{{ for e in l }}", kDepth);
  // The opener is 16 bytes long, so the innermost one starts at 16 * 99'999 and its keyword 3
  // bytes later, at column 1'599'987.
  EXPECT_EQ(outcome(text),
            "error: Failed to parse the template (line 1, column " + std::to_string(16 * (kDepth - 1) + 3) +
                "). Reason: Expected block-closing tag, but reached the end of input.");
}

// A chain of calls as deep as the context, each into the next part of it.
Value chain(int depth) {
  Value link = Value::object({{"c", nullptr}});
  for (int i = 0; i < depth; ++i) link = Value::object({{"c", std::move(link)}});
  return link;
}

// The template calls itself on c until c is null. Every call prints one "x" and so does the first
// run, hence kDepth + 1 of them. render_checked() takes the counting run down the same chain.
TEST(TemplateNesting, FollowsDeepChainsOfCalls) {
  TemplateEngine engine;
  ASSERT_TRUE(engine.register_template("t", "x{{ if c }}{{ call t with c }}{{ endif }}"));
  auto rendered = render_checked(engine, "t", chain(kDepth));
  ASSERT_TRUE(rendered) << rendered.error().display();
  EXPECT_EQ(*rendered, std::string(kDepth + 1, 'x'));
}

TEST(TemplateNesting, WrapsAFailureAtTheEndOfADeepChainOncePerCall) {
  TemplateEngine engine;
  // At the innermost level c is null, so the else branch looks up c.end and fails. Column 18 is
  // the name in the call tag; column 43 is the "end" part of the path, not the path's start at 41.
  ASSERT_TRUE(engine.register_template("t", "{{ if c }}{{ call t with c }}{{ else }}{ c.end }{{ endif }}"));
  auto rendered = render_checked(engine, "t", chain(kDepth));
  ASSERT_FALSE(rendered);
  const std::string display = rendered.error().display();
  const std::string wrapper = "Call to sub-template \"t\" on line 1, column 18 failed. Reason: ";
  const std::string inner =
      "Encountered rendering error on line 1, column 43. Reason: Failed to find value 'end' from path 'c.end'.";
  const std::string expected = repeat(wrapper, kDepth) + inner;
  // Compared as a whole, but not printed: the text is megabytes long.
  EXPECT_EQ(display.size(), expected.size());
  EXPECT_TRUE(display == expected) << display.substr(display.size() - 200);
}

}  // namespace
}  // namespace tarnel::templates::testing
