/*
 * Runs whole content texts through read_content and compares the HTML, the decoded fields or the
 * exact error message. Most cases share one valid front matter, so what differs is the body or the
 * separators.
 */
#include "tarnel/content/content.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnel::content {
namespace {

constexpr const char* kFrontMatter =
    "\"title\" >~< \"T\"\n\"layout\" >~< \"post\"\n\"description\" >~< \"D\"\n";

// Puts one separator between the valid front matter and the body, so a body with another separator
// followed by text makes three pieces.
std::string page(const std::string& body) { return std::string(kFrontMatter) + "(^-^)\n" + body; }

std::string shown(const tarnel::Result<ContentDocument>& result) {
  if (!result) return "error: " + result.error();
  // Keeps a missing body apart from one that renders to nothing: a body holding only a comment
  // gives an empty string.
  return result->content.value_or("<no content>");
}

TEST(ReadContent, SplitsAtTheSeparatorDroppingBlankPieces) {
  // The bytes E2 80 83 are an em space, so that text is blank throughout and has no pieces. "Just
  // prose." is the only piece in its text, so it is read as front matter and fails there.
  struct Case {
    std::string text;
    const char* expected;
  } cases[] = {
      {kFrontMatter, "<no content>"},
      {std::string("(^-^)\n") + kFrontMatter + "(^-^)\nBody", "<p>Body</p>"},
      {page("Body\n(^-^)\n \n\t(^-^)"), "<p>Body</p>"},
      {page("Body (^-^) more"), "error: Could not deserialize string."},
      {"", "error: Could not deserialize string."},
      {" (^-^)\n(^-^)\xE2\x80\x83", "error: Could not deserialize string."},
      {"(^-^)\nJust prose.", "error: Unexepected character at position \"1\"!"},
      {page("<3 Hi\nText"), "<h1> Hi</h1><p>Text</p>"},
      {page("# only a comment"), ""},
      {page("[x]"), "error: Expected an inline element."},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(read_content(c.text)), c.expected) << c.text;
}

TEST(ReadContent, DecodesTheFrontMatter) {
  // The fields come out of order, with an unknown "extra" among them and "k" given twice; the
  // later "2" must win.
  auto document = read_content("\"description\" >~< \"D\" \"extra\" >~< 5 \"layout\" >~< \"l\"\n"
                             "\"title\" >~< \"T\" \"user_config\" >~< | \"k\" >~< \"1\" \"k\" >~< \"2\" |");
  ASSERT_TRUE(document.ok()) << document.error();
  EXPECT_EQ(document->front_matter.title, "T");
  EXPECT_EQ(document->front_matter.layout, "l");
  EXPECT_EQ(document->front_matter.description, "D");
  ASSERT_TRUE(document->front_matter.user_config.has_value());
  EXPECT_EQ(*document->front_matter.user_config, (tarnel::TextMap{{"k", "2"}}));

  auto without = read_content(kFrontMatter);
  ASSERT_TRUE(without.ok());
  EXPECT_FALSE(without->front_matter.user_config.has_value());
}

TEST(ReadContent, ReportsFrontMatterFailuresWithTheVkdMessage) {
  // With several required fields absent, the first in field order is reported: a text with only
  // "other" names title, not layout.
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"\"title\" >~< \"T\"", "error: missing field `layout`"},
      {"\"other\" >~< \"T\"", "error: missing field `title`"},
      {"\"title\" >~< \"T\" \"title\" >~< \"U\"", "error: duplicate field `title`"},
      {"\"title\" >~< 5", "error: invalid type: integer `5`, expected a string"},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(read_content(c.text)), c.expected) << c.text;
}

}  // namespace
}  // namespace tarnel::content
