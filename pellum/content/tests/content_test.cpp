#include "pellum/content.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace pellum {
namespace {

constexpr const char* kFrontMatter =
    "\"title\" >~< \"T\"\n\"layout\" >~< \"post\"\n\"description\" >~< \"D\"\n";

std::string page(const std::string& body) { return std::string(kFrontMatter) + "(^-^)\n" + body; }

std::string shown(const tarnel::TarnelResult<PageRecord>& result) {
  if (!result) return "error: " + result.error().display();
  return result->url + " -> " + result->output_dir + " | " + result->content.value_or("<no content>");
}

TEST(ReadContent, WorksOutAddressAndOutputDirectory) {
  struct Case {
    const char* project;
    const char* dist;
    const char* file;
    const char* expected;
  } cases[] = {
      {"site", "dist", "site/pages/about.epellum", "/pages/about -> site/dist/pages/about | <p>x</p>"},
      {"site", "dist", "site/pages/index.epellum", "/pages/index -> site/dist/pages/index | <p>x</p>"},
      {"site", "dist", "site/index.epellum", "/ -> site/dist | <p>x</p>"},
      {"site", "dist", "site/about.epellum", "/about -> site/dist/about | <p>x</p>"},
      {"site/", "dist", "site/about.epellum", "/about -> site/dist/about | <p>x</p>"},
      {"site", "dist", "site//deep/er/x.epellum", "/deep/er/x -> site/dist/deep/er/x | <p>x</p>"},
      {"site", "/var/www", "site/a/b.epellum", "/a/b -> /var/www/a/b | <p>x</p>"},
      {"./site", "public", "./site/index.epellum", "/ -> ./site/public | <p>x</p>"},
      {"site", "dist", "elsewhere/a.epellum", "error: String prefix error: \"prefix not found\""},
      {"site", "dist", "site/..", "error: Could not get file stem."},
      {"site", "dist", "site/...epellum",
       "error: The page \"site/...epellum\" cannot be built: its name gives \"..\" as a step of its address and "
       "output directory."},
      {"site", "dist", "site/a/..epellum",
       "error: The page \"site/a/..epellum\" cannot be built: its name gives \".\" as a step of its address and "
       "output directory."},
      {"site", "dist", "site/....epellum", "/... -> site/dist/... | <p>x</p>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown(read_content_text(c.project, c.dist, c.file, page("x"))), c.expected) << c.file;
  }
}

TEST(ReadContent, SplitsAtTheSeparatorDroppingBlankPieces) {
  struct Case {
    std::string text;
    const char* expected;
  } cases[] = {
      {kFrontMatter, "/a -> s/d/a | <no content>"},
      {std::string("(^-^)\n") + kFrontMatter + "(^-^)\nBody", "/a -> s/d/a | <p>Body</p>"},
      {page("Body\n(^-^)\n \n\t(^-^)"), "/a -> s/d/a | <p>Body</p>"},
      {page("Body (^-^) more"), "error: Pellum error: \"Could not deserialize string.\""},
      {"", "error: Pellum error: \"Could not deserialize string.\""},
      {" (^-^)\n(^-^)\xE2\x80\x83", "error: Pellum error: \"Could not deserialize string.\""},
      {"(^-^)\nJust prose.", "error: Pellum error: \"Unexepected character at position \\\"1\\\"!\""},
      {page("<3 Hi\nText"), "/a -> s/d/a | <h1> Hi</h1><p>Text</p>"},
      {page("# only a comment"), "/a -> s/d/a | "},
      {page("[x]"), "error: Pellum error: \"Expected an inline element.\""},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(read_content_text("s", "d", "s/a.epellum", c.text)), c.expected) << c.text;
}

TEST(ReadContent, DecodesTheFrontMatter) {
  auto record = read_content_text("s", "d", "s/a.epellum",
                                  "\"description\" >~< \"D\" \"extra\" >~< 5 \"layout\" >~< \"l\"\n"
                                  "\"title\" >~< \"T\" \"user_config\" >~< | \"k\" >~< \"1\" \"k\" >~< \"2\" |");
  ASSERT_TRUE(record.ok()) << record.error().display();
  EXPECT_EQ(record->front_matter.title, "T");
  EXPECT_EQ(record->front_matter.layout, "l");
  EXPECT_EQ(record->front_matter.description, "D");
  ASSERT_TRUE(record->front_matter.user_config.has_value());
  EXPECT_EQ(*record->front_matter.user_config, (tarnel::TextMap{{"k", "2"}}));

  auto without = read_content_text("s", "d", "s/a.epellum", kFrontMatter);
  ASSERT_TRUE(without.ok());
  EXPECT_FALSE(without->front_matter.user_config.has_value());
}

TEST(ReadContent, ReportsFrontMatterFailuresAsPellumErrors) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"\"title\" >~< \"T\"", "error: Pellum error: \"missing field `layout`\""},
      {"\"other\" >~< \"T\"", "error: Pellum error: \"missing field `title`\""},
      {"\"title\" >~< \"T\" \"title\" >~< \"U\"", "error: Pellum error: \"duplicate field `title`\""},
      {"\"title\" >~< 5", "error: Pellum error: \"invalid type: integer `5`, expected a string\""},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(read_content_text("s", "d", "s/a.epellum", c.text)), c.expected) << c.text;
}

TEST(ReadContent, ReportsTheBodyBeforeTheNames) {
  EXPECT_EQ(shown(read_content_text("site", "d", "other/a.epellum", page("[x]"))),
            "error: Pellum error: \"Expected an inline element.\"");
}

TEST(ReadContent, ReadsFilesAndReportsReadFailuresAsIo) {
  const auto dir = std::filesystem::temp_directory_path() / "tarnel_content_test";
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "a.epellum").string();
  std::ofstream(file) << page("Hello");
  const std::string project = dir.string();
  EXPECT_EQ(shown(read_content_file(project, "out", file)), "/a -> " + project + "/out/a | <p>Hello</p>");
  std::ofstream(file, std::ios::trunc) << "\xFF";
  EXPECT_EQ(shown(read_content_file(project, "out", file)), "error: I/O error: \"stream did not contain valid UTF-8\"");
  std::filesystem::remove_all(dir);
  EXPECT_EQ(shown(read_content_file(project, "out", file)),
            "error: I/O error: \"No such file or directory (os error 2)\"");
}

}  // namespace
}  // namespace pellum
