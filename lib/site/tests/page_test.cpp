/*
 * Checks how one content file becomes a page record: its address, its output directory and its
 * rendered body, or the failure text. The tests build a source with page(), pass it to
 * read_content_text or, through a real file, to read_content_file, and flatten the result with
 * shown() so that success and failure are both compared as one string.
 */
#include "tarnel/site/page.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace tarnel::site {
namespace {

constexpr const char* kFrontMatter =
    "\"title\" >~< \"T\"\n\"layout\" >~< \"post\"\n\"description\" >~< \"D\"\n";

// The "(^-^)" line separates the front matter from the body, so page("x") is a complete source
// whose content renders as "<p>x</p>".
std::string page(const std::string& body) { return std::string(kFrontMatter) + "(^-^)\n" + body; }

// An absent body is shown as "<no content>", which keeps it distinct from an empty one.
std::string shown(const TarnelResult<PageRecord>& result) {
  if (!result) return "error: " + result.error().display();
  return result->url + " -> " + result->output_dir + " | " + result->content.value_or("<no content>");
}

// The address follows the path below the project. Only "index" directly in the project becomes
// "/"; "pages/index" keeps its name. The dotted rows depend on the stem left after ".epellum" is
// cut off: "...epellum" leaves "..", which is refused as a path step, while "....epellum" leaves
// "...", an ordinary name.
TEST(ReadPage, WorksOutAddressAndOutputDirectory) {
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

TEST(ReadPage, ReportsContentFailuresAsPellumErrorsAndTheBodyBeforeTheNames) {
  EXPECT_EQ(shown(read_content_text("site", "d", "site/a.epellum", "")),
            "error: Pellum error: \"Could not deserialize string.\"");
  // Both the body and the path are bad here. Getting the body's error instead of the prefix error
  // shows which is examined first.
  EXPECT_EQ(shown(read_content_text("site", "d", "other/a.epellum", page("[x]"))),
            "error: Pellum error: \"Expected an inline element.\"");
}

TEST(ReadPage, ReadsFilesAndReportsReadFailuresAsIo) {
  const auto dir = std::filesystem::temp_directory_path() / "tarnel_page_test";
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "a.epellum").string();
  // The unnamed stream is destroyed at the end of the statement, so the bytes are in the file
  // before it is read.
  std::ofstream(file) << page("Hello");
  const std::string project = dir.string();
  EXPECT_EQ(shown(read_content_file(project, "out", file)), "/a -> " + project + "/out/a | <p>Hello</p>");
  // The byte FF cannot occur anywhere in UTF-8, so this one byte is enough to make the text
  // invalid.
  std::ofstream(file, std::ios::trunc) << "\xFF";
  EXPECT_EQ(shown(read_content_file(project, "out", file)), "error: I/O error: \"stream did not contain valid UTF-8\"");
  // Serves as the cleanup and also sets up the last check, which reads the same path once the file
  // is gone.
  std::filesystem::remove_all(dir);
  EXPECT_EQ(shown(read_content_file(project, "out", file)),
            "error: I/O error: \"No such file or directory (os error 2)\"");
}

}  // namespace
}  // namespace tarnel::site
