// Whole projects that are hostile in their size or their file system: a hundred thousand pages or data
// items, links that loop, special files, and names that are not UTF-8.
#include <filesystem>
#include <string>

#include "hostile_test.h"

namespace tarnel::hostile {
namespace {

using e2e::RunResult;

// What the replacement character for a byte that is not UTF-8 looks like in a message.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Counts at any depth, because each page is written as a directory holding its own index.html. The
// comparison adds 1 or 0 per entry. A missing directory makes the iterator throw, so it cannot
// pass for a count of zero.
std::size_t count_pages(const std::string& directory) {
  std::size_t pages = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    pages += entry.path().filename() == "index.html";
  }
  return pages;
}

// The project has its numbered posts plus the index page that each generated project starts with,
// hence `pages + 1`. With 2,000 posts, 2,001 index.html files are expected and the last post is
// posts/p1999. Checking the first and last by content shows that pages got their own url, which a
// count alone would not.
TEST_F(Hostile, BuildsAndTestsAHundredThousandTinyPages) {
  const Case& c = find_case("many_pages");
  const std::size_t pages = size_in_tests(c);
  EXPECT_EQ(run_case(c, pages), RunResult::success(success_text(c)));
  EXPECT_EQ(count_pages(scratch_.path_of("site/dist")), pages + 1);
  EXPECT_EQ(contents("site/dist/posts/p0/index.html"), "/posts/p0");
  const std::string last = "posts/p" + std::to_string(pages - 1);
  EXPECT_EQ(contents("site/dist/" + last + "/index.html"), "/" + last);
  // Runs on the project that the build above left in the scratch directory, so this count must
  // agree with the number of pages built.
  EXPECT_EQ(scratch_.run({"test", "site"}), RunResult::success("Project at path \"site\" with " +
                                                               std::to_string(pages + 1) + " files tested.\n"));
}

TEST_F(Hostile, GivesEveryPageTheSiteWideValuesWithoutCopyingThemPerPage) {
  const Case& c = find_case("listed_pages");
  const std::size_t pages = size_in_tests(c);
  EXPECT_EQ(run_case(c, pages), RunResult::success(success_text(c)));
  EXPECT_EQ(count_pages(scratch_.path_of("site/dist")), pages + 1);
  // The layout of this case prints only the url, so the output stays small although the page's
  // context also holds the listing and the data items.
  EXPECT_EQ(contents("site/dist/posts/p1/index.html"), "/posts/p1");
}

TEST_F(Hostile, CopiesADirectoryOfAHundredThousandFiles) {
  const Case& c = find_case("copied_many_files");
  const std::size_t files = size_in_tests(c);
  EXPECT_EQ(run_case(c, files), RunResult::success(success_text(c)));
  std::size_t copied = 0;
  // A flat iteration is enough, since the copied files lie directly in static.
  for (const auto& entry : std::filesystem::directory_iterator(scratch_.path_of("site/dist/static"))) {
    copied += entry.is_regular_file();
  }
  EXPECT_EQ(copied, files);
  // Each file holds its own number, so f1999.txt must contain "1999"; a mix-up of contents would
  // show here.
  EXPECT_EQ(contents("site/dist/static/f" + std::to_string(files - 1) + ".txt"), std::to_string(files - 1));
}

TEST_F(Hostile, StopsWalkingWhereAPathGrowsTooLongForTheSystem) {
  const RunResult result = run_case("deep_directories");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.signal, 0);
  // Only the start and the end of the message are compared, because the depth at which the system
  // gives up depends on the length of the whole path.
  EXPECT_TRUE(result.err.starts_with("Walk error: \"IO error for operation on site/d/d/d/")) << result.err;
  EXPECT_TRUE(result.err.ends_with("/d: File name too long (os error 36)\"\n")) << result.err;
}

TEST_F(Hostile, PrintsEveryItemOfAHugeDataFile) {
  const Case& c = find_case("data_many_items");
  const std::size_t items = size_in_tests(c);
  EXPECT_EQ(run_case(c, items), RunResult::success(success_text(c)));
  std::string expected;
  // Three items give "i0,i1,i2,". `push_back` returns nothing, so it has to come last in the
  // chain.
  for (std::size_t i = 0; i < items; ++i) expected.append("i").append(std::to_string(i)).push_back(',');
  EXPECT_TRUE(same_text(contents("site/dist/index.html"), expected));
}

TEST_F(Hostile, RefusesToCopyLinksThatLoopAfterWritingThePages) {
  for (std::string_view name : {"copied_link_loop", "copied_link_cycle"}) {
    SCOPED_TRACE(name);
    // A loop ends where the system refuses to follow links any further, an error the copy reports
    // without the system's text. The whole tree is listed before anything is copied.
    EXPECT_EQ(run_case(name), RunResult::failure("Filesystem error: \"Io error. Look inside err_kind for more details.\"\n"));
    EXPECT_EQ(contents("site/dist/index.html"), "/");
    EXPECT_FALSE(scratch_.exists("site/dist/static"));
  }
}

TEST_F(Hostile, PassesOverPagesThatAreNoRegularFilesAndReportsOnesThatCannotBeRead) {
  // A pipe without a writer blocks whoever opens it for reading, so a successful end also shows
  // that the program did not wait on it.
  EXPECT_EQ(run_case("content_dangling_link"), RunResult::success(success_text(find_case("content_dangling_link"))));
  EXPECT_EQ(run_case("content_fifo"), RunResult::success(success_text(find_case("content_fifo"))));
  EXPECT_EQ(run_case("content_unreadable"), RunResult::failure("I/O error: \"Input/output error (os error 5)\"\n"));
}

// The message names the path inside the project even for layout_endless, where that path is a link
// and the irregular file is its target.
TEST_F(Hostile, RefusesConfigurationsAndLayoutsThatAreNoRegularFilesInsteadOfWaitingOrReadingForever) {
  const struct {
    std::string_view name;
    std::string_view path;
  } cases[] = {
      {"config_fifo", "site/config.vkd"},
      {"layout_fifo", "site/layouts/page.layout"},
      {"layout_endless", "site/layouts/page.layout"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run_case(c.name),
              RunResult::failure("The path \"" + std::string(c.path) + "\" is not a regular file.\n"));
  }
}

TEST_F(Hostile, NamesThatAreNotUtf8EndInAClearError) {
  const struct {
    std::string_view name;
    std::string error;
  } refused[] = {
      {"non_utf8_content_name", "The path \"site/caf" + std::string(kReplacement) + ".epellum\" is not valid UTF-8.\n"},
      {"non_utf8_content_directory",
       "The path \"site/" + std::string(kReplacement) + "/a.epellum\" is not valid UTF-8.\n"},
      {"non_utf8_data_name", "Could not parse OS string.\n"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run_case(c.name), RunResult::failure(c.error));
    // These names are refused before any output exists, unlike the copied names below, where the
    // pages are already written when the copy fails.
    EXPECT_FALSE(scratch_.exists("site/dist"));
  }
  for (std::string_view name : {"non_utf8_copied_name", "non_utf8_copied_directory"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(run_case(name), RunResult::failure("Filesystem error: \"Invalid path\"\n"));
    EXPECT_EQ(contents("site/dist/index.html"), "/");
    EXPECT_FALSE(scratch_.exists("site/dist/static"));
  }
  // Only the stem of a data file names it, so the directory it lies in may have any name.
  EXPECT_EQ(run_case("non_utf8_data_directory"), RunResult::success(success_text(find_case("non_utf8_data_directory"))));
  EXPECT_EQ(contents("site/dist/index.html"), "b");
}

}  // namespace
}  // namespace tarnel::hostile
