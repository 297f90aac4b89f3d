/*
 * Checks list_directory against real entries on disk, built afresh for each test by the
 * TempDirTest fixture. The result is tested with ok() before its entries or its error are read,
 * and failures are compared by their exact text.
 */
#include "tarnel/fs/directory.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>

#include "temp_dir.h"

namespace tarnel::fs {
namespace {

using ListDirectory = testing::TempDirTest;

TEST_F(ListDirectory, ListsOneLevelWithEntryTypesAndWithoutDotEntries) {
  write("a.txt", "a");
  write("sub/deeper.txt", "d");
  link("sub", "link");
  ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);

  const auto entries = list_directory(root_);
  ASSERT_TRUE(entries.ok()) << entries.error();
  std::map<std::string, EntryType> seen;
  for (const auto& entry : *entries) seen[entry.name] = entry.type;
  // Where the file system records no types, each is asked for while the directory is open: never Unknown.
  const std::map<std::string, EntryType> expected = {
      {"a.txt", EntryType::File}, {"sub", EntryType::Directory}, {"link", EntryType::Symlink}, {"fifo", EntryType::Other}};
  EXPECT_EQ(seen, expected);
  // The map above would hide a name returned twice, so the raw list is counted too: a.txt, sub,
  // link and fifo make 4, without deeper.txt.
  EXPECT_EQ(entries->size(), 4u);
}

TEST_F(ListDirectory, FollowsALinkGivenAsThePath) {
  write("sub/x", "");
  link("sub", "link");
  const auto entries = list_directory(at("link"));
  ASSERT_TRUE(entries.ok()) << entries.error();
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].name, "x");
}

TEST_F(ListDirectory, FailsWithTheSystemText) {
  write("file", "");
  struct Case {
    // An owned string, not a C string, so that a path can carry a NUL: the last case is the 3
    // bytes a, NUL, b.
    std::string path;
    const char* error;
  } cases[] = {
      {at("missing"), "No such file or directory (os error 2)"},
      {at("file"), "Not a directory (os error 20)"},
      {std::string("a\0b", 3), "file name contained an unexpected NUL byte"},
  };
  for (const auto& c : cases) {
    const auto entries = list_directory(c.path);
    ASSERT_FALSE(entries.ok()) << c.path;
    EXPECT_EQ(entries.error(), c.error);
  }
}

}  // namespace
}  // namespace tarnel::fs
