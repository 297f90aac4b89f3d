/*
 * Checks how a build error's text becomes a place in a source file. The first tests take the steps
 * singly: a character position in a message to a byte offset, an offset to a line and column, and
 * the spans of failures, layout names and keys within a text. The Located tests then run
 * locate_failures over a small project in memory, where those steps decide which file is blamed
 * and how repeated failures are joined.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tarnel/site/diagnostics.h"

namespace tarnel::site {
namespace {


TEST(Places, TurnAVkdPositionIntoItsPlace) {
  // The position counts characters, not bytes, from the start of the text.
  struct Case {
    std::string_view text;
    std::string_view message;
    std::optional<std::size_t> offset;
  };
  // In the second case é takes two bytes, so character 12 is byte 13; in the third the emoji takes
  // four, so character 8 is byte 11. A message that gives no position yields no offset.
  const Case cases[] = {
      {"dist_dir = 1", "Unexepected character at position \"0\"!", 0},
      {"\"a\" >~< \"é\"\n x", "Unexepected character at position \"12\"!", 13},
      {"\"😀\" >~< -1", "Unexepected character at position \"8\"!", 11},
      {"\"a\" >~< \"b\"", "missing field `dist_dir`", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(vkd_message_offset(c.text, c.message), c.offset) << c.text;
  EXPECT_EQ(place_of_offset("ab\r\ncd\ref\ngh", 11), (SourcePlace{4, 2}));
  // An offset past the end is held to the end of the text: column 3, just after "ab".
  EXPECT_EQ(place_of_offset("ab", 99), (SourcePlace{1, 3}));
}

TEST(Places, FindWhereAPageFailsInItsOwnText) {
  struct Case {
    std::string_view text;
    std::string_view message;
    TextSpan span;
  };
  const Case cases[] = {
      // The body: offset by the front matter and the separator.
      {"\"title\" >~< \"t\"\n(^-^)\nok\nbad (paren\n", "Expected an inline element.", {29, 1}},
      {"\"title\" >~< \"é\"\n(^-^)\n😀 (x", "Expected an inline element.", {28, 1}},
      // The front matter: a character VKD does not know, or a field missing (its first line).
      {"\"title\" >~< \"t\"\n\"layout\" = \"x\"\n(^-^)\nBody", "Unexepected character at position \"25\"!", {25, 1}},
      {"\n\n\"title\" >~< \"t\"\n(^-^)\nBody", "missing field `layout`", {2, 0}},
      // The split: a second separator.
      {"\"title\" >~< \"t\"\n(^-^)\nA\n(^-^)\nB", "Could not deserialize string.", {24, 5}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(page_failure_span(c.text, c.message), c.span) << c.text;
  }
}

TEST(Places, FindTheLayoutNameOfAFrontMatter) {
  struct Case {
    std::string_view text;
    std::optional<TextSpan> span;
  };
  // The span covers the name without its quotes: in the first case the opening quote is byte 29,
  // so "post" starts at 30.
  const Case cases[] = {
      {"\"title\" >~< \"t\" \"layout\" >~< \"post\"", TextSpan{30, 4}},
      {"\"layout\"\n  >~<\n  \"blog/post\"\n(^-^)\n", TextSpan{18, 9}},
      // Not the key: a value "layout", a key inside a section, a comment.
      {"\"title\" >~< \"layout\" # \"layout\" >~< \"no\"\n\"user_config\" >~< | \"layout\" >~< \"no\" |\n"
       "\"layout\" >~< \"yes\"",
       TextSpan{95, 3}},
      {"\"title\" >~< \"t\"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(layout_name_span(c.text), c.span) << c.text;
}

TEST(Places, ListTheTopLevelKeysOfAVkdText) {
  // The comment holds a decoy key up to the line's end, and the section and the list hold quoted
  // texts that must not be taken for top-level keys.
  const std::string_view text = "\"a\" >~< \"x\" # \"no\" >~< \"no\"\n\"b\" >~< | \"in\" >~< \"no\" | \"c\" >~< [\"no\",] \"d\" >~< \"y\"";
  std::vector<std::pair<std::string_view, std::string_view>> got;
  for (const VkdKey& key : top_level_keys(text)) {
    // A key whose value is a section or a list has no text_value and is shown as "-".
    got.emplace_back(text.substr(key.key.offset, key.key.length),
                     key.text_value ? text.substr(key.text_value->offset, key.text_value->length) : "-");
  }
  EXPECT_EQ(got, (std::vector<std::pair<std::string_view, std::string_view>>{{"a", "x"}, {"b", "-"}, {"c", "-"}, {"d", "y"}}));
}

// A project in memory: its texts by path.
class Located : public ::testing::Test {
 protected:
  std::map<std::string, std::string> texts = {
      {"p/config.vkd", "\"dist_dir\" >~< \"public\"\n\"copy_files\" >~< [1]\n"},
      {"p/a.epellum", "\"title\" >~< \"A\"\n\"layout\" >~< \"pots\"\n\"description\" >~< \"d\"\n"},
      {"p/b.epellum", "\"title\" >~< \"B\" \"layout\" >~< \"post\" \"description\" >~< \"d\"\n(^-^)\nx (y\n"},
      {"p/layouts/post.layout", "<h1>{ page.title }</h1>\n"},
  };
  // Looks in texts at each call, so a path missing from the map acts as a file that cannot be
  // read.
  TextOf text_of = [this](const std::string& path) -> std::optional<std::string> {
    const auto found = texts.find(path);
    if (found == texts.end()) return std::nullopt;
    return found->second;
  };
  static ProjectFailure page_failure(std::string file, TarnelError error, std::string page,
                                     std::optional<SourcePlace> place = std::nullopt) {
    return {BuildFailure{std::move(error), std::move(file), place}, std::move(page)};
  }
};

TEST_F(Located, EachFailureWhereItsFixGoes) {
  const std::vector<ProjectFailure> failures = {
      page_failure("p/layouts/pots.layout", TarnelError::io("No such file or directory (os error 2)"), "p/a.epellum"),
      page_failure("p/b.epellum", TarnelError::pellum("Expected an inline element."), "p/b.epellum"),
      // Met while reading a listing, before the model knew the page: a site-level failure at the page.
      page_failure("p/b.epellum", TarnelError::pellum("Expected an inline element."), ""),
  };
  const auto located = locate_failures(failures, "p", text_of);
  ASSERT_EQ(located.size(), 3u);
  // The last two failures share a place and an error, yet stay separate entries; the empty page
  // name does not change where the failure is put.
  EXPECT_EQ(located[2].where, located[1].where);
  EXPECT_EQ(located[0].where, (FilePlace{"p/a.epellum", {2, 15}, 4}));
  EXPECT_EQ(located[0].message, "I/O error: \"No such file or directory (os error 2)\"");
  EXPECT_EQ(located[1].where, (FilePlace{"p/b.epellum", {3, 3}, 1}));
  EXPECT_EQ(located[1].message, "Pellum error: \"Expected an inline element.\"");
}

TEST_F(Located, ARenderFailureOnceAtTheLayoutWithItsPages) {
  const TarnelError error = TarnelError::templating("Encountered rendering error on line 1, column 11. Reason: x");
  std::vector<ProjectFailure> failures;
  // The same page is repeated seven times and still counts as seven, while the listed pages stop
  // at kMostRelatedPages.
  for (int i = 0; i < 7; ++i) failures.push_back(page_failure("p/layouts/post.layout", error, "p/b.epellum", SourcePlace{1, 12}));
  const auto located = locate_failures(failures, "p", text_of);
  ASSERT_EQ(located.size(), 1u);
  // The place handed over with the failure wins over the message, which says column 11.
  EXPECT_EQ(located[0].where, (FilePlace{"p/layouts/post.layout", {1, 12}, 1}));
  EXPECT_EQ(located[0].page_count, 7u);
  ASSERT_EQ(located[0].pages.size(), kMostRelatedPages);
  // Each related page is marked at its layout name, byte 30 of the first line and so column 31.
  EXPECT_EQ(located[0].pages[0], (FilePlace{"p/b.epellum", {1, 31}, 4}));
}

TEST_F(Located, ALayoutsOwnFailureNamesNoPages) {
  const TarnelError error = TarnelError::templating("Failed to parse the template (line 1, column 4). Reason: x");
  const auto located = locate_failures({page_failure("p/layouts/post.layout", error, "p/b.epellum", SourcePlace{1, 5})}, "p", text_of);
  ASSERT_EQ(located.size(), 1u);
  EXPECT_TRUE(located[0].pages.empty());
}

TEST_F(Located, SiteLevelFailuresAtTheirFile) {
  const std::vector<ProjectFailure> failures = {
      page_failure("p/config.vkd", TarnelError::vkd("Unexepected character at position \"42\"!"), ""),
      page_failure("", TarnelError::message("The \"data\" directory cannot be empty."), ""),
  };
  const auto located = locate_failures(failures, "p", text_of);
  ASSERT_EQ(located.size(), 2u);
  EXPECT_EQ(located[0].where, (FilePlace{"p/config.vkd", {2, 19}, 1}));
  // A failure that names no file falls back to the start of config.vkd, with length 0.
  EXPECT_EQ(located[1].where, (FilePlace{"p/config.vkd", {1, 1}, 0}));
}

}  // namespace
}  // namespace tarnel::site
