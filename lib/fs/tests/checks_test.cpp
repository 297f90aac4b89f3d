/*
 * Checks path_exists, is_directory and is_file against one table of real paths: links answer for
 * what they point to, and a path whose status cannot be read answers false to all three.
 */
#include "tarnel/fs/checks.h"

#include <sys/stat.h>

#include "temp_dir.h"

namespace tarnel::fs {
namespace {

using Checks = testing::TempDirTest;

TEST_F(Checks, FollowLinksAndTreatUnreadableStatusAsAbsent) {
  write("file.txt", "x");
  make_dir("dir");
  link("file.txt", "to_file");
  link("dir", "to_dir");
  link("missing", "dangling");
  ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
  write("dir/inner", "");

  // A fifo exists but is neither file nor directory. In the last row the NUL byte follows the name
  // of a real directory, so a path cut there would wrongly answer true.
  struct Case {
    std::string path;
    bool exists, directory, file;
  } cases[] = {
      {at("file.txt"), true, false, true},
      {at("dir"), true, true, false},
      {at("dir/"), true, true, false},
      {at("to_file"), true, false, true},
      {at("to_dir"), true, true, false},
      {at("dangling"), false, false, false},
      {at("missing"), false, false, false},
      {at("fifo"), true, false, false},
      {at("file.txt/inner"), false, false, false},
      {"", false, false, false},
      {std::string(at("dir") + std::string("\0/inner", 7)), false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(path_exists(c.path), c.exists) << c.path;
    EXPECT_EQ(is_directory(c.path), c.directory) << c.path;
    EXPECT_EQ(is_file(c.path), c.file) << c.path;
  }
}

}  // namespace
}  // namespace tarnel::fs
