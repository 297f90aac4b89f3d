// Building and testing whole projects: the text printed, the exit status, and the output tree left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "e2e/site_projects.h"

namespace tarnel::e2e {
namespace {

// Callers compare this text exactly, and the path goes in untouched, so a caller must pass the
// same spelling it gave on the command line: built("site/") keeps its slash.
std::string built(std::string_view path) { return "Project at path \"" + std::string(path) + "\" built.\n"; }
// The count is printed as a plain number with no special wording, so an empty project gives "with
// 0 files tested".
std::string tested(std::string_view path, int pages) {
  return "Project at path \"" + std::string(path) + "\" with " + std::to_string(pages) + " files tested.\n";
}
std::string cleaned(std::string_view path) { return "Project at path \"" + std::string(path) + "\" cleaned.\n"; }

// GoogleTest makes a new fixture object for each TEST_F, so every test starts with its own scratch
// directory and can call its project "site" without meeting another test's files.
class SiteBuild : public testing::Test {
 protected:
  Scratch scratch_;
};

TEST_F(SiteBuild, BuildsEveryPageThroughItsLayoutAndCopiesTheListedFiles) {
  copy_blog(scratch_);
  EXPECT_EQ(scratch_.run({"build", "site"}), RunResult::success(built("site")));
  // Only the output directory is new; the project's own files are as they were.
  EXPECT_EQ(scratch_.files("site"), merged(fixture_files("blog"), below("public", blog_output(scratch_))));
}

TEST_F(SiteBuild, TestCountsThePagesAndWritesNothing) {
  copy_blog(scratch_);
  const auto before = scratch_.entries();
  // The run is compared with a snapshot taken after the fixture was copied, so an output directory
  // made by `test` would show up as an extra entry.
  EXPECT_EQ(scratch_.run({"test", "site"}), RunResult::success(tested("site", 4)));
  EXPECT_EQ(scratch_.entries(), before);
}

TEST_F(SiteBuild, CleanRemovesTheOutputAndLeavesTheProject) {
  copy_blog(scratch_);
  // ASSERT rather than EXPECT, because cleaning fails when there is no output directory, and a
  // failed build would then be reported a second time as a cleaning fault.
  ASSERT_EQ(scratch_.run({"build", "site"}), RunResult::success(built("site")));
  EXPECT_EQ(scratch_.run({"clean", "site"}), RunResult::success(cleaned("site")));
  EXPECT_EQ(scratch_.files("site"), fixture_files("blog"));
  // The file tree above pairs paths with contents, so it might not reveal a "public" directory
  // that was emptied but left in place; this asks for the directory itself.
  EXPECT_FALSE(scratch_.exists("site/public"));
}

TEST_F(SiteBuild, PrintsTheProjectPathAsTypedAndBuildsTheSameTree) {
  // The project is copied once for all the spellings, so each pass of the loop has to leave it as
  // it found it.
  copy_blog(scratch_);
  const struct {
    std::string path;
    std::string working_directory;
  } cases[] = {
      {"site/", ""},
      {"./site", ""},
      {"site//", ""},
      {"site/.", ""},
      {".", "site"},
      {"./", "site"},
      {scratch_.path_of("site"), ""},
      {scratch_.path_of("site") + "/", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const RunOptions options = RunOptions().in(c.working_directory);
    EXPECT_EQ(scratch_.run({"build", c.path}, options), RunResult::success(built(c.path)));
    // The place checked is relative to the scratch directory and not to the run's working
    // directory, so "." run from inside "site" must fill the same "site/public" as "site/" run
    // from outside.
    EXPECT_EQ(scratch_.files("site/public"), blog_output(scratch_));
    // The project now holds its own output, yet the count stays at 4 because the built files are
    // not page sources.
    EXPECT_EQ(scratch_.run({"test", c.path}, options), RunResult::success(tested(c.path, 4)));
    // Cleaning is part of the loop as well as a check: the blog lists files to copy, and a build
    // stops when a copied file already exists, so without this the next spelling would fail.
    EXPECT_EQ(scratch_.run({"clean", c.path}, options), RunResult::success(cleaned(c.path)));
    EXPECT_FALSE(scratch_.exists("site/public"));
  }
}

TEST_F(SiteBuild, OnlyAnIndexDirectlyInTheProjectIsTheFrontPage) {
  scratch_.write({{"config.vkd", "\"dist_dir\" >~< \"out\"\n"},
                  {"index.epellum", page("Home", "url")},
                  {"about.epellum", page("About", "url")},
                  {"pages/index.epellum", page("Pages", "url")},
                  {"pages/deeper/index.epellum", page("Deeper", "url")},
                  {"pages/deeper/two.dots.epellum", page("Dots", "url")},
                  {"layouts/url.layout", "{ page.url } { page.data.title }"}},
                 "site");
  ASSERT_EQ(scratch_.run({"build", "site"}), RunResult::success(built("site")));
  // The index at the top becomes "/" and "index.html", while "pages/index.epellum" is treated like
  // any other name and becomes "/pages/index" and "pages/index/index.html". Just the last
  // extension is dropped, so "two.dots.epellum" keeps its inner dot and gives the step "two.dots".
  EXPECT_EQ(scratch_.files("site/out"), (FileTree{
                                            {"index.html", "/ Home"},
                                            {"about/index.html", "/about About"},
                                            {"pages/index/index.html", "/pages/index Pages"},
                                            {"pages/deeper/index/index.html", "/pages/deeper/index Deeper"},
                                            {"pages/deeper/two.dots/index.html", "/pages/deeper/two.dots Dots"},
                                        }));
}

TEST_F(SiteBuild, AnAbsoluteDistDirPutsTheOutputOutsideTheProject) {
  copy_blog(scratch_);
  const std::string www = scratch_.path_of("www");
  // The configuration is rewritten here because the absolute path is known only once the scratch
  // directory exists. The other keys must stay in it, since the expected blog output depends on
  // the copied files, the posts listing and the author.
  scratch_.write_file("site/config.vkd", "\"dist_dir\" >~< \"" + www +
                                             "\"\n\"copy_files\" >~< [\"static\", \"robots.txt\"]\n"
                                             "\"iter_content\" >~< [\"posts\"]\n"
                                             "\"user_config\" >~< | \"author\" >~< \"Ada & Grace\" |\n");
  ASSERT_EQ(scratch_.run({"build", "site"}), RunResult::success(built("site")));
  EXPECT_EQ(scratch_.files("www"), blog_output(scratch_, "site", www));
  EXPECT_EQ(scratch_.listing_order("").size(), 2u);  // "site" and "www", nothing inside the project
  EXPECT_FALSE(scratch_.exists("site/public"));

  EXPECT_EQ(scratch_.run({"clean", "site"}), RunResult::success(cleaned("site")));
  EXPECT_FALSE(scratch_.exists("www"));
  // A second clean finds nothing to remove and fails, and the message shows the absolute path
  // without the project path in front of it.
  EXPECT_EQ(scratch_.run({"clean", "site"}), RunResult::failure("The path \"" + www + "\" does not exist.\n"));
}

TEST_F(SiteBuild, AProjectWithoutPagesBuildsNothing) {
  scratch_.write_file("site/config.vkd", "\"dist_dir\" >~< \"public\"\n");
  EXPECT_EQ(scratch_.run({"test", "site"}), RunResult::success(tested("site", 0)));
  EXPECT_EQ(scratch_.run({"build", "site"}), RunResult::success(built("site")));
  // Success here does not mean that an output directory exists: with no page to write, none is
  // made, and the configuration remains the sole entry.
  EXPECT_EQ(scratch_.entries("site"), std::vector<std::string>{"config.vkd"});
}

TEST_F(SiteBuild, ASecondBuildRewritesEveryPageAndKeepsPagesWhoseSourceIsGone) {
  scratch_.write({{"config.vkd", "\"dist_dir\" >~< \"public\"\n"},
                  {"index.epellum", page("Home", "plain", "Old text")},
                  {"gone.epellum", page("Gone", "plain")},
                  {"layouts/plain.layout", "{ page.data.title }:{ page.content }"}},
                 "site");
  ASSERT_EQ(scratch_.run({"build", "site"}), RunResult::success(built("site")));
  // One source changes and the other disappears, so the second build shows both effects:
  // overwriting, and leaving old output alone. The project copies no files, which would otherwise
  // stop a repeated build.
  scratch_.write_file("site/index.epellum", page("Home", "plain", "New text"));
  std::filesystem::remove(scratch_.path_of("site/gone.epellum"));

  ASSERT_EQ(scratch_.run({"build", "site"}), RunResult::success(built("site")));
  // "gone/index.html" still holds "Gone:" from the first build, as a build does not clear the
  // output directory first. Removing stale pages takes a `clean`.
  EXPECT_EQ(scratch_.files("site/public"),
            (FileTree{{"index.html", "Home:<p>New text</p>"}, {"gone/index.html", "Gone:"}}));
}

TEST_F(SiteBuild, PagesCopiedIntoTheOutputAreCountedByTheNextRun) {
  copy_blog(scratch_);
  scratch_.write_file(
      "site/config.vkd",
      "\"dist_dir\" >~< \"public\"\n\"copy_files\" >~< [\"posts\", \"static\"]\n\"iter_content\" >~< [\"posts\"]\n"
      "\"user_config\" >~< | \"author\" >~< \"Ada & Grace\" |\n");
  EXPECT_EQ(scratch_.run({"test", "site"}), RunResult::success(tested("site", 4)));
  ASSERT_EQ(scratch_.run({"build", "site"}), RunResult::success(built("site")));
  EXPECT_TRUE(scratch_.exists("site/public/posts/first.epellum"));
  // The content walk also enters the output directory, so the two posts copied to "public/posts"
  // are counted beside their originals: 4 + 2 = 6.
  EXPECT_EQ(scratch_.run({"test", "site"}), RunResult::success(tested("site", 6)));
}

TEST_F(SiteBuild, OfDataFilesSharingAStemTheOneLaterInTheWalkWins) {
  scratch_.write({{"config.vkd", "\"dist_dir\" >~< \"public\"\n"},
                  {"index.epellum", page("Home", "links")},
                  {"data/links.vkd", "\"items\" >~< [ | \"name\" >~< \"top\" | ]\n"},
                  {"data/more/links.vkd", "\"items\" >~< [ | \"name\" >~< \"nested\" | ]\n"},
                  {"layouts/links.layout", "{{ for l in data.links.items }}{ l.name }{{ endfor }}"}},
                 "site");
  // The walk yields "data/more/links.vkd" right after "more", so the system's order of "links.vkd" and
  // "more" decides which file comes later.
  const std::vector<std::string> order = scratch_.listing_order("site/data");
  // Both names are in the listing, so comparing the two iterators compares their positions. With
  // "links.vkd" ahead of "more", the top file is read first and the nested one replaces it under
  // `data.links`, giving "nested"; the other order gives "top".
  const bool top_first =
      std::find(order.begin(), order.end(), "links.vkd") < std::find(order.begin(), order.end(), "more");
  ASSERT_EQ(scratch_.run({"build", "site"}), RunResult::success(built("site")));
  EXPECT_EQ(scratch_.files("site/public"), (FileTree{{"index.html", top_first ? "nested" : "top"}}));
}

TEST_F(SiteBuild, IterationEntriesThatAreNoDirectoriesGetNoListing) {
  scratch_.write({{"config.vkd",
                   "\"dist_dir\" >~< \"public\"\n"
                   "\"iter_content\" >~< [\"posts\", \"missing\", \"index.epellum\", \"posts\"]\n"},
                  {"index.epellum", page("Home", "list")},
                  {"posts/a.epellum", page("A", "list")},
                  {"layouts/list.layout",
                   "{{ for p in site.iter_content.posts }}{ p.url } {{ endfor }}{ site.iter_content.missing }"}},
                 "site");
  // The missing directory and the plain file are passed over without an error of their own; the
  // fault appears when a layout asks for such a listing, and 'posts' is the one value on offer.
  // The column counts from zero: 80 characters stand before the word "missing" in the layout.
  EXPECT_EQ(scratch_.run({"test", "site"}),
            RunResult::failure("Templating error: \"Encountered rendering error on line 1, column 80. Reason: Failed "
                               "to find value 'missing' from path 'site.iter_content.missing'. Available values at "
                               "this level are 'posts'\"\n"));
  scratch_.write_file("site/layouts/list.layout", "{{ for p in site.iter_content.posts }}{ p.url } {{ endfor }}");
  ASSERT_EQ(scratch_.run({"build", "site"}), RunResult::success(built("site")));
  // "/posts/a " appears once on each page although "posts" is configured twice, so a repeated
  // entry does not repeat its pages in the listing.
  EXPECT_EQ(scratch_.files("site/public"),
            (FileTree{{"index.html", "/posts/a "}, {"posts/a/index.html", "/posts/a "}}));
}

// A page read for a listing is not read again for its own output; each page must still get its own
// front matter, whatever the listings and however often they name its directory.
TEST_F(SiteBuild, EveryPageOfSeveralAndRepeatedListingsIsBuiltFromItsOwnFile) {
  scratch_.write({{"config.vkd",
                   "\"dist_dir\" >~< \"public\"\n"
                   "\"iter_content\" >~< [\"posts\", \"notes\", \"./posts\"]\n"},
                  {"index.epellum", page("Home", "list")},
                  {"posts/a.epellum", page("A", "list")},
                  {"notes/b.epellum", page("B", "list")},
                  {"posts/c.epellum", page("C", "list")},
                  {"notes/d.epellum", page("D", "list")},
                  {"layouts/list.layout",
                   "{ page.data.title }:{ page.url }<{{ for p in site.iter_content.posts }}{ p.data.title }{{ endfor }}>"}},
                 "site");
  std::string listed;
  // The listing follows the system's directory order, which differs between machines, so the
  // expected letters are gathered in that order and may be "AC" or "CA".
  for (const std::string& name : scratch_.listing_order("site/posts")) {
    if (name == "a.epellum") listed += "A";
    if (name == "c.epellum") listed += "C";
  }
  // Gives what the layout prints for one page, such as "B:/notes/b<AC>". The part in angle
  // brackets is the same for all pages, as the layout loops over the posts listing even on a notes
  // page.
  const auto shown = [&listed](std::string_view title, std::string_view url) {
    return std::string(title) + ":" + std::string(url) + "<" + listed + ">";
  };
  ASSERT_EQ(scratch_.run({"build", "site"}), RunResult::success(built("site")));
  // Title and address differ on every page, so front matter taken from the wrong file would show
  // in the text before the bracket.
  EXPECT_EQ(scratch_.files("site/public"), (FileTree{{"index.html", shown("Home", "/")},
                                                     {"notes/b/index.html", shown("B", "/notes/b")},
                                                     {"notes/d/index.html", shown("D", "/notes/d")},
                                                     {"posts/a/index.html", shown("A", "/posts/a")},
                                                     {"posts/c/index.html", shown("C", "/posts/c")}}));
}

}  // namespace
}  // namespace tarnel::e2e
