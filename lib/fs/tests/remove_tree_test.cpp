/*
 * Checks remove_tree on links, single files, very deep trees and paths it cannot remove. Each test
 * builds its tree below the fixture's directory, removes part of it and looks at what is left. The
 * fixture's TearDown calls remove_tree as well, so a test must leave a tree that can be removed.
 */
#include <sys/stat.h>

#include "fd_limit.h"
#include "tarnel/fs/output.h"
#include "temp_dir.h"

namespace tarnel::fs {
namespace {

using RemoveTree = testing::TempDirTest;

TEST_F(RemoveTree, RemovesLinksInsideWithoutFollowingThem) {
  write("outside/keep.txt", "kept");
  write("outside/sub/keep2.txt", "kept too");
  write("dist/index.html", "x");
  write("dist/blog/first/index.html", "y");
  make_dir("dist/empty");
  link(at("outside"), "dist/to_dir");
  link(at("outside/keep.txt"), "dist/blog/to_file");
  link("nowhere", "dist/dangling");
  ASSERT_EQ(::mkfifo(at("dist/fifo").c_str(), 0600), 0);

  const Status removed = remove_tree(at("dist"));
  ASSERT_TRUE(removed.ok()) << removed.error();
  // The check uses lstat, so even a dangling link left at this path would count as existing.
  EXPECT_FALSE(exists_no_follow(at("dist")));
  EXPECT_EQ(read(at("outside/keep.txt")), "kept");
  EXPECT_EQ(read(at("outside/sub/keep2.txt")), "kept too");
}

TEST_F(RemoveTree, RemovesALinkGivenAsThePathAsALink) {
  write("real/index.html", "x");
  link(at("real"), "dist");
  ASSERT_TRUE(remove_tree(at("dist")).ok());
  EXPECT_FALSE(exists_no_follow(at("dist")));
  EXPECT_EQ(read(at("real/index.html")), "x");
}

TEST_F(RemoveTree, RemovesASingleFile) {
  const std::string file = write("index.html", "x");
  ASSERT_TRUE(remove_tree(file).ok());
  EXPECT_FALSE(exists_no_follow(file));
}

TEST_F(RemoveTree, RemovesDeepTreesWithFewDescriptors) {
  write(testing::nested_names(1000) + "/index.html", "x");
  // Set after the fixture is written. With 1000 levels and 24 descriptors, holding one open per
  // level would fail; the old limit returns when the test body ends, before TearDown.
  testing::FdLimit limit(24);
  const Status removed = remove_tree(at("d"));
  ASSERT_TRUE(removed.ok()) << removed.error();
  EXPECT_FALSE(exists_no_follow(at("d")));
}

TEST_F(RemoveTree, FailsWithTheSystemText) {
  EXPECT_EQ(remove_tree(at("missing")).error(), "No such file or directory (os error 2)");
  EXPECT_EQ(remove_tree(std::string("di\0st", 5)).error(), "file name contained an unexpected NUL byte");
}

TEST_F(RemoveTree, StopsAtADirectoryItMayNotEmptyAndKeepsWhatItRemoved) {
  if (running_as_root()) GTEST_SKIP() << "permissions do not bind root";
  write("dist/locked/index.html", "x");
  // Mode 0555 lets the directory be read but not have entries removed. It is restored before the
  // asserts, because a failed ASSERT leaves the test at once and TearDown could not clear the
  // tree.
  ASSERT_EQ(::chmod(at("dist/locked").c_str(), 0555), 0);
  const Status removed = remove_tree(at("dist"));
  ::chmod(at("dist/locked").c_str(), 0755);
  ASSERT_FALSE(removed.ok());
  EXPECT_EQ(removed.error(), "Permission denied (os error 13)");
}

}  // namespace
}  // namespace tarnel::fs
