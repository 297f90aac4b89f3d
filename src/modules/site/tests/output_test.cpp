/*
 * Runs the page writing, copying and removal functions against a real directory tree and compares
 * the files left on disk and the exact error texts. The fixture lays out a small project with one
 * source file before a test and deletes it afterwards. That source file also serves as the sign
 * that a removal did not reach the project.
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
    root_ = stdfs::temp_directory_path() /
            (std::string("tarnel_output_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run may have left, since the path depends on the test's name and
    // is the same next time.
    stdfs::remove_all(root_);
    stdfs::create_directories(root_ / "site");
    std::ofstream(root_ / "site" / "keep.txt") << "source";
  }
  void TearDown() override { stdfs::remove_all(root_); }
  std::string site() const { return (root_ / "site").string(); }
  stdfs::path root_;
};

TEST_F(Output, WritesEveryPageCreatingItsDirectories) {
  const std::string out = site() + "/public";
  // "again" shares its directory with "a", so its index.html has to replace the one written two
  // steps earlier.
  std::vector<RenderedPage> pages = {
      {"front", out}, {"a", out + "/blog/a"}, {"b", out + "/blog/b"}, {"again", out + "/blog/a"}};
  ASSERT_TRUE(write_pages(pages).ok());
  std::ifstream front(out + "/index.html"), a(out + "/blog/a/index.html");
  std::string text;
  std::getline(front, text);
  EXPECT_EQ(text, "front");
  std::getline(a, text);
  EXPECT_EQ(text, "again");  // the later page with the same directory wins
}

TEST_F(Output, CleanRefusesToRemoveTheProjectOrWhatHoldsIt) {
  // "sub" must exist for "sub/../.." to resolve to the parent of the project; an unresolvable path
  // would give the guard nothing to compare.
  stdfs::create_directories(root_ / "site" / "sub");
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
  // Resolved, this output is the project itself, so the guard has to test for a link before it
  // compares real paths.
  ProjectConfig linked{"linked", std::nullopt, std::nullopt, std::nullopt};
  ASSERT_TRUE(remove_output(site(), linked).ok());
  EXPECT_FALSE(stdfs::is_symlink(root_ / "site" / "linked"));
  EXPECT_TRUE(stdfs::exists(root_ / "site" / "keep.txt"));
}

TEST_F(Output, CopyReportsMissingEntriesAndExistingDestinations) {
  ProjectConfig config{"public", std::vector<std::string>{"keep.txt"}, std::nullopt, std::nullopt};
  stdfs::create_directories(root_ / "site" / "public");
  ASSERT_TRUE(copy_listed_files(site(), config).ok());
  // The same copy now meets its own earlier result, which is an error and not an overwrite.
  EXPECT_EQ(copy_listed_files(site(), config).error().display(),
            "Filesystem error: \"Path \\\"" + site() + "/public/keep.txt\\\" exists\"");
  ProjectConfig missing{"public", std::vector<std::string>{"missing"}, std::nullopt, std::nullopt};
  EXPECT_EQ(copy_listed_files(site(), missing).error().display(),
            "The following path could not be processed: \"" + site() + "/missing\"!");
}

}  // namespace
}  // namespace tarnel::site
