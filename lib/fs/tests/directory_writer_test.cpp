#include <sys/stat.h>

#include <filesystem>

#include "tarnel/path.h"
#include "tarnel/fs/output.h"
#include "temp_dir.h"

namespace tarnel::fs {
namespace {

using DirectoryWriterTest = testing::TempDirTest;

// Makes `directory` and writes "index.html" into it, as the build does for each page.
Status put(DirectoryWriter& writer, const std::string& directory, const std::string& bytes) {
  if (auto made = writer.create_directory(directory); !made) return made;
  return writer.write_file(directory, "index.html", bytes);
}

TEST_F(DirectoryWriterTest, WritesRunsOfSiblingsNewAndOverOldTexts) {
  // Runs below one parent, broken by a directory elsewhere and by one nested deeper.
  const std::vector<std::string> directories = {at("out/a"),   at("out/b"),   at("out/c"), at("out"),
                                                at("out/b/x"), at("out/b/y"), at("out/d")};
  const mode_t mask = ::umask(022);
  for (const int round : {1, 2, 3}) {
    DirectoryWriter writer;
    for (const std::string& directory : directories) {
      // The second round writes shorter texts over the first, the third longer ones again.
      const std::string text = round == 2 ? directory : std::string(5000, 'a' + static_cast<char>(round)) + directory;
      const Status written = put(writer, directory, text);
      ASSERT_TRUE(written.ok()) << directory << ": " << written.error();
    }
    for (const std::string& directory : directories) {
      const std::string text = round == 2 ? directory : std::string(5000, 'a' + static_cast<char>(round)) + directory;
      EXPECT_EQ(read(directory + "/index.html"), text) << round;
      EXPECT_EQ(permissions(directory + "/index.html"), 0644u);
      EXPECT_EQ(permissions(directory), 0755u);
    }
  }
  ::umask(mask);
}

// A parent that is a link is followed, as a full path is: the pages land in the link's target.
TEST_F(DirectoryWriterTest, FollowsALinkedParentAsAFullPathDoes) {
  make_dir("real");
  link("real", "out");
  DirectoryWriter writer;
  for (const char* name : {"a", "b", "c"}) ASSERT_TRUE(put(writer, at("out/") + name, name).ok());
  for (const char* name : {"a", "b", "c"}) EXPECT_EQ(read(at("real/") + name + "/index.html"), name);
}

// The parent of a run is removed midway: later directories go where their paths lead, into a parent made
// again.
TEST_F(DirectoryWriterTest, AParentRemovedMidwayIsMadeAgainAtItsPath) {
  DirectoryWriter writer;
  ASSERT_TRUE(put(writer, at("out/a"), "a").ok());
  ASSERT_TRUE(put(writer, at("out/b"), "b").ok());
  ASSERT_TRUE(remove_tree(at("out")).ok());
  ASSERT_TRUE(put(writer, at("out/c"), "c").ok());
  EXPECT_EQ(read(at("out/c/index.html")), "c");
  // Replaced by a file: the failure is the full path's.
  ASSERT_TRUE(put(writer, at("out/d"), "d").ok());
  ASSERT_TRUE(remove_tree(at("out")).ok());
  write("out", "a file");
  const Status made = writer.create_directory(at("out/e"));
  ASSERT_FALSE(made.ok());
  EXPECT_EQ(made.error(), create_directory_all(at("out/e")).error());
}

// Each failure, met first, second or third in a run below one parent, reads as create_directory_all's or
// write_file's for the same path.
TEST_F(DirectoryWriterTest, FailsAsTheFullPathFunctionsDo) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // relative path -> text, made beforehand
    std::vector<std::string> directories;                    // made beforehand
    std::string directory;                                   // where the failing page goes
    std::string name;
  } cases[] = {
      {"a file where the directory goes", {{"out/x", "f"}}, {}, "out/x", "index.html"},
      {"a file above the directory", {{"out/f", "f"}}, {}, "out/f/x", "index.html"},
      {"a directory where the file goes", {}, {"out/x/index.html"}, "out/x", "index.html"},
      {"a NUL in the name", {}, {}, "out/x", std::string("in\0dex.html", 11)},
      {"a NUL in the directory", {}, {}, std::string("out/x\0y", 7), "index.html"},
  };
  for (const auto& c : cases) {
    for (const std::size_t before : {0, 1, 2}) {
      SCOPED_TRACE(::testing::Message() << c.what << ", after " << before << " siblings");
      ASSERT_TRUE(remove_tree(at("out")).ok() || !exists_no_follow(at("out")));
      make_dir("out");
      for (const auto& [path, text] : c.files) write(path, text);
      for (const auto& directory : c.directories) make_dir(directory);
      DirectoryWriter writer;
      for (std::size_t i = 0; i < before; ++i) ASSERT_TRUE(put(writer, at("out/ok" + std::to_string(i)), "x").ok());
      const std::string directory = at(c.directory);
      const Status made = writer.create_directory(directory);
      const Status expected_made = create_directory_all(directory);
      ASSERT_EQ(made.ok(), expected_made.ok());
      if (!made.ok()) {
        EXPECT_EQ(made.error(), expected_made.error());
        continue;
      }
      const Status written = writer.write_file(directory, c.name, "text");
      const Status expected_written = fs::write_file(join_path(directory, c.name), "text");
      ASSERT_FALSE(written.ok());
      ASSERT_FALSE(expected_written.ok());
      EXPECT_EQ(written.error(), expected_written.error());
    }
  }
}

}  // namespace
}  // namespace tarnel::fs
