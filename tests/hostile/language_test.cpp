// The three languages at their limits, each through the whole program: nesting a million levels deep,
// lines of many megabytes and a million tokens must give the right page or a clear error, never a crash
// or an exhausted stack.
#include <algorithm>
#include <string>
#include <vector>

#include "hostile_test.h"

namespace tarnel::hostile {
namespace {

using e2e::RunResult;

/// The page a case must build, from the size it ran at.
struct PageCase {
  std::string_view name;
  // A plain function pointer, so the lambdas below capture nothing. Those that return a bare
  // literal must spell out std::string, or their type would not convert to this one.
  std::string (*page)(std::size_t size);
};

/// The error a case must end with.
struct FailureCase {
  std::string_view name;
  std::string (*error)(std::size_t size);
};

// Three strengths of check: the result of the run alone, the result with the built front page, or
// an error that leaves no output directory behind.
class Languages : public Hostile {
 protected:
  // Uses the default of one page in the success text, so a case that runs "test" must report
  // exactly one file.
  void expect_tested(std::string_view name) const {
    SCOPED_TRACE(name);
    EXPECT_EQ(run_case(name), RunResult::success(success_text(find_case(name))));
  }

  void expect_pages(std::initializer_list<PageCase> cases) const {
    for (const PageCase& c : cases) {
      SCOPED_TRACE(c.name);
      const Case& hostile = find_case(c.name);
      // The size is worked out here instead of inside run_case(name), because the expected page
      // has to be made for the same size as the project.
      const std::size_t size = size_in_tests(hostile);
      EXPECT_EQ(run_case(hostile, size), RunResult::success(success_text(hostile)));
      // A front page that was not written reads as "", and so shows up as a difference at byte 0.
      EXPECT_TRUE(same_text(contents("site/dist/index.html"), c.page(size)));
    }
  }

  void expect_failures(std::initializer_list<FailureCase> cases) const {
    for (const FailureCase& c : cases) {
      SCOPED_TRACE(c.name);
      const Case& hostile = find_case(c.name);
      const std::size_t size = size_in_tests(hostile);
      const RunResult result = run_case(hostile, size);
      EXPECT_EQ(result, RunResult::failure(c.error(size))) << "error text of " << result.err.size() << " bytes";
      // run_case removed the old "site" first, so an output directory found here would come from
      // this very run.
      EXPECT_FALSE(scratch_.exists("site/dist"));
    }
  }
};

// None of the expected texts depends on the depth: the sections pass, the front matter case still
// renders its page as "T", and a map in place of a string gives one short error.
TEST_F(Languages, VkdNestedAMillionDeepIsSkippedOrRefusedAtTheFirstLevel) {
  for (std::string_view name : {"vkd_deep_sections", "vkd_open_sections", "vkd_deep_section_arrays"}) {
    expect_tested(name);
  }
  expect_pages({{"vkd_deep_front_matter", [](std::size_t) -> std::string { return "T"; }}});
  expect_failures({
      {"vkd_deep_user_config", [](std::size_t) -> std::string {
         return "VKD error: \"invalid type: map, expected a string\"\n";
       }},
      {"vkd_deep_data_items", [](std::size_t) -> std::string {
         return "VKD error: \"invalid type: map, expected a string\"\n";
       }},
  });
}

TEST_F(Languages, VkdReadsLongLinesAndManyTokens) {
  expect_tested("vkd_many_tokens");
  // long_line serves directly as the page function: the line must come out unchanged, without the
  // paragraph tags that the Pellum case below expects.
  expect_pages({{"vkd_long_line", long_line}});
}

// In pellum_many_tokens one bold and one italic letter with their spaces stand for eight tokens,
// so a size of 16 gives two copies.
TEST_F(Languages, PellumRendersDeepSpansLongLinesAndManyTokens) {
  expect_pages({
      {"pellum_deep_spans",
       [](std::size_t levels) {
         // One repeat opens two levels, so 4 levels give two pairs of strong and i around the "x",
         // closed in reverse order.
         return "<p>" + repeat("<strong><i>", levels / 2) + "x" + repeat("</i></strong>", levels / 2) + "</p>";
       }},
      {"pellum_long_line", [](std::size_t bytes) { return "<p>" + long_line(bytes) + "</p>"; }},
      {"pellum_many_tokens",
       [](std::size_t tokens) { return "<p>" + repeat("<strong>a</strong> <i>b</i> ", tokens / 8) + "</p>"; }},
      {"pellum_deep_heading",
       [](std::size_t level) {
         // The level goes into the tag as it is, with no upper bound: level 1000 gives an h1000
         // element. The space before the "t" is part of the expected page.
         const std::string number = std::to_string(level);
         return std::string("<h").append(number).append("> t</h").append(number).append(">");
       }},
  });
}

TEST_F(Languages, PellumFailsOnAMillionOpenSpansAtALineBreak) {
  expect_failures({{"pellum_unclosed_spans", [](std::size_t) -> std::string {
                      return "Pellum error: \"Expected an inline element.\"\n";
                    }}});
}

// In layout_many_tags two tags yield one slash, so 6 tags give "///". The deep blocks leave a
// single slash at any depth.
TEST_F(Languages, LayoutsRenderDeepBlocksLongLinesAndManyTags) {
  expect_pages({
      {"layout_deep_blocks", [](std::size_t) -> std::string { return "/"; }},
      {"layout_long_line", [](std::size_t bytes) { return long_line(bytes) + "/"; }},
      {"layout_many_tags", [](std::size_t tags) { return repeat("/", tags / 2); }},
  });
}

TEST_F(Languages, LayoutsFailAtTheInnermostOfAMillionUnclosedBlocks) {
  // With 3 levels the last block starts after 26 bytes, and the expected column is 13 * 2 + 3 =
  // 29.
  expect_failures({{"layout_unclosed_blocks", [](std::size_t levels) {
                      // Each "{{ if page }}" is 13 bytes; the keyword of the last one is 3 bytes into it.
                      return "Templating error: \"Failed to parse the template (line 1, column " +
                             std::to_string(13 * (levels - 1) + 3) +
                             "). Reason: Expected block-closing tag, but reached the end of input.\"\n";
                    }}});
}

TEST_F(Languages, AFailedLookupListsEveryKeyOfAHugeObjectInByteOrder) {
  expect_failures({{"layout_lookup_many_keys", [](std::size_t keys) {
                      std::vector<std::string> names;
                      for (std::size_t i = 0; i < keys; ++i) names.push_back(std::string("k").append(std::to_string(i)));
                      // Sorting as strings differs from counting order once there are more than
                      // ten keys: 'k10' and 'k11' come between 'k1' and 'k2'.
                      std::sort(names.begin(), names.end());
                      std::string listed;
                      for (const std::string& name : names) {
                        // The first name gets just its opening quote and later ones a comma before
                        // it, so two keys give 'k0', 'k1' with no trailing separator.
                        listed.append(listed.empty() ? "'" : ", '").append(name).push_back('\'');
                      }
                      return "Templating error: \"Encountered rendering error on line 1, column 26. Reason: Failed to "
                             "find value 'nope' from path 'site.config.user_config.nope'. Available values at this "
                             "level are " +
                             listed + "\"\n";
                    }}});
}

}  // namespace
}  // namespace tarnel::hostile
