#pragma once
// A fresh directory per test, removed afterwards, with helpers that build fixtures using the
// system directly, not the code under test.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tarnel/fs/output.h"

namespace tarnel::fs::testing {

class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarnel_fs_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  // Tests that take permissions away give them back before they end.
  void TearDown() override { EXPECT_TRUE(remove_tree(root_).ok()) << root_; }

  /// The path of `relative` inside the test's directory.
  std::string at(const std::string& relative) const { return relative.empty() ? root_ : root_ + "/" + relative; }

  std::string write(const std::string& relative, const std::string& bytes) {
    const std::string path = at(relative);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string make_dir(const std::string& relative) {
    const std::string path = at(relative);
    std::filesystem::create_directories(path);
    return path;
  }
  std::string link(const std::string& target, const std::string& relative) {
    const std::string path = at(relative);
    EXPECT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path;
    return path;
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static bool exists_no_follow(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
  }
  static mode_t permissions(const std::string& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_mode & 07777;
  }
  static bool running_as_root() { return ::geteuid() == 0; }

  std::string root_;
};

}  // namespace tarnel::fs::testing
