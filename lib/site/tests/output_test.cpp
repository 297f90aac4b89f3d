/*
 * Builds a small project in a temporary directory and checks what lands on or leaves the disk when
 * its pages are written, its output directory is removed and its listed files are copied. The
 * fixture makes a fresh project holding one source file for each test, and the tests pass its path
 * with a configuration, parsed from disk or filled in by hand. That source file shows that a
 * removal spared the project, and is also what gets copied.
 */
#include "tarnel/site/output.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tarnel::site {
namespace {

namespace stdfs = std::filesystem;

class Output : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name keeps the directories of different tests apart; the removal below clears
    // what an interrupted run left behind.
    root_ = stdfs::temp_directory_path() /
            (std::string("tarnel_output_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    stdfs::remove_all(root_);
    stdfs::create_directories(root_ / "site");
    std::ofstream(root_ / "site" / "keep.txt") << "source";
  }
  void TearDown() override { stdfs::remove_all(root_); }
  std::string site() const { return (root_ / "site").string(); }
  stdfs::path root_;
};

TEST_F(Output, WritesEveryPageAsItWasRenderedCreatingItsDirectories) {
  const auto write = [this](const std::string& relative, const std::string& text) {
    stdfs::create_directories((root_ / "site" / relative).parent_path());
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the build reads it.
    std::ofstream(root_ / "site" / relative) << text;
  };
  write("config.vkd", "\"dist_dir\" >~< \"public\"");
  write("layouts/page.layout", "[{ page.url }:{ page.content }]");
  const std::string front = "\"title\" >~< \"t\" \"layout\" >~< \"page\" \"description\" >~< \"d\"";
  write("index.epellum", front + "(^-^)Front");
  write("blog/deep/a.epellum", front + "(^-^)A");
  // With no (^-^) after the front matter the content is empty, hence "[/blog/deep/b:]" below.
  write("blog/deep/b.epellum", front);

  auto built = build_site(site());
  ASSERT_TRUE(built.ok()) << built.error().display();
  EXPECT_EQ((*built)->pages().size(), 3u);
  ASSERT_TRUE(write_pages(**built).ok());
  // A file that was not written reads as an empty string, so the comparison fails and shows the
  // expected text.
  const auto read = [this](const std::string& relative) {
    std::ifstream in(root_ / "site" / "public" / relative);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(read("index.html"), "[/:<p>Front</p>]");
  EXPECT_EQ(read("blog/deep/a/index.html"), "[/blog/deep/a:<p>A</p>]");
  EXPECT_EQ(read("blog/deep/b/index.html"), "[/blog/deep/b:]");
}

TEST_F(Output, CleanRefusesToRemoveTheProjectOrWhatHoldsIt) {
  // Must exist for "sub/../.." to resolve on disk: into sub, back to site, then up to the
  // directory holding it.
  stdfs::create_directories(root_ / "site" / "sub");
  // ".", "", "./" and "../site" lead to the project itself; "..", "/" and "sub/../.." lead to a
  // directory above it.
  for (const char* dist : {".", "", "./", "..", "../site", "/", "sub/../.."}) {
    ProjectConfig config{dist, std::nullopt, std::nullopt, std::nullopt};
    auto removed = remove_output(site(), config);
    ASSERT_FALSE(removed.ok()) << dist;
    EXPECT_TRUE(removed.error().text().starts_with("Refusing to clean \"")) << removed.error().text();
    EXPECT_TRUE(stdfs::exists(root_ / "site" / "keep.txt")) << dist;
  }
}

TEST_F(Output, CleanRemovesOutputsThatAreLinksOrInsideTheProject) {
  stdfs::create_directories(root_ / "site" / "public" / "deep");
  ProjectConfig config{"public", std::nullopt, std::nullopt, std::nullopt};
  ASSERT_TRUE(remove_output(site(), config).ok());
  EXPECT_FALSE(stdfs::exists(root_ / "site" / "public"));
  EXPECT_EQ(remove_output(site(), config).error().text(), "The path \"" + site() + "/public\" does not exist.");

  // A link to the project itself is removed as a link: the project stays.
  stdfs::create_directory_symlink(root_ / "site", root_ / "site" / "linked");
  ProjectConfig linked{"linked", std::nullopt, std::nullopt, std::nullopt};
  ASSERT_TRUE(remove_output(site(), linked).ok());
  // Asks about the link itself, since exists() follows links and would also be false for one left
  // dangling.
  EXPECT_FALSE(stdfs::is_symlink(root_ / "site" / "linked"));
  EXPECT_TRUE(stdfs::exists(root_ / "site" / "keep.txt"));
}

TEST_F(Output, CopyReportsMissingEntriesAndExistingDestinations) {
  ProjectConfig config{"public", std::vector<std::string>{"keep.txt"}, std::nullopt, std::nullopt};
  stdfs::create_directories(root_ / "site" / "public");
  ASSERT_TRUE(copy_listed_files(site(), config).ok());
  // The first copy put keep.txt in public, so the same call now meets its own result.
  EXPECT_EQ(copy_listed_files(site(), config).error().display(),
            "Filesystem error: \"Path \\\"" + site() + "/public/keep.txt\\\" exists\"");
  ProjectConfig missing{"public", std::vector<std::string>{"missing"}, std::nullopt, std::nullopt};
  EXPECT_EQ(copy_listed_files(site(), missing).error().display(),
            "The following path could not be processed: \"" + site() + "/missing\"!");
}

}  // namespace
}  // namespace tarnel::site
