/*
 * Checks which paths read_project_text accepts and the exact error text for the others. Each test
 * creates its files in the scratch directory and compares the string from outcome(), which covers
 * success and failure alike.
 */
#include "project_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "project_dir.h"

namespace tarnel::site {
namespace {

namespace stdfs = std::filesystem;

class ProjectFile : public testing::ProjectDir {
 protected:
  /// "text: CONTENT", or the error's display text.
  static std::string outcome(const std::string& path) {
    auto text = read_project_text(path);
    return text ? "text: " + *text : text.error().display();
  }
};

TEST_F(ProjectFile, ReadsRegularFilesAndLinksToThem) {
  std::ofstream(at("config.vkd")) << "\"dist_dir\" >~< \"d\"";
  // The target is relative, so the system resolves it from the link's own directory and not from
  // the working directory.
  ASSERT_EQ(::symlink("config.vkd", at("link.vkd").c_str()), 0);
  EXPECT_EQ(outcome(at("config.vkd")), "text: \"dist_dir\" >~< \"d\"");
  EXPECT_EQ(outcome(at("link.vkd")), "text: \"dist_dir\" >~< \"d\"");
}

TEST_F(ProjectFile, RefusesFilesAReadWouldWaitForOrNeverFinish) {
  // Opening a pipe for reading normally blocks until a writer appears, and /dev/zero has no end,
  // so a plain read of either would hang this test.
  ASSERT_EQ(::mkfifo(at("pipe.layout").c_str(), 0666), 0);
  ASSERT_EQ(::symlink("/dev/zero", at("zero.layout").c_str()), 0);
  EXPECT_EQ(outcome(at("pipe.layout")), "The path \"" + at("pipe.layout") + "\" is not a regular file.");
  EXPECT_EQ(outcome(at("zero.layout")), "The path \"" + at("zero.layout") + "\" is not a regular file.");
}

TEST_F(ProjectFile, LeavesOtherFailuresToTheSystemsText) {
  stdfs::create_directory(at("dir.layout"));
  // E9 opens a three-byte sequence in UTF-8, and here the file ends right after it.
  std::ofstream(at("latin1.layout")) << "caf\xE9";
  EXPECT_EQ(outcome(at("missing.layout")), "I/O error: \"No such file or directory (os error 2)\"");
  EXPECT_EQ(outcome(at("dir.layout")), "I/O error: \"Is a directory (os error 21)\"");
  EXPECT_EQ(outcome(at("latin1.layout")), "I/O error: \"stream did not contain valid UTF-8\"");
}

}  // namespace
}  // namespace tarnel::site
