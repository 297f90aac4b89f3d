/*
 * Checks list_tree, which gathers directories, files and a total size in one listing, following
 * links on the way. The main test compares it with a reference built by recursion over
 * list_directory, and the others pin the depth limit, path texts, failures and descriptor use. A
 * failure anywhere below the root fails the whole listing, unlike a walk, which can report one and
 * continue.
 */
#include "tarnel/fs/tree.h"

#include <sys/stat.h>

#include "fd_limit.h"
#include "tarnel/fs/directory.h"
#include "temp_dir.h"

namespace tarnel::fs {
namespace {

class ListTree : public testing::TempDirTest {
 protected:
  // A reference listing by plain recursion over list_directory, in the same system order.
  static void expected_listing(const std::string& path, TreeListing& out) {
    // stat follows links, so a link to a directory is entered and a link to a file counts with its
    // target's size.
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0) << path;
    // Added before the type is known, so a directory's own size is part of the total as well as
    // the sizes of files.
    out.total_size += static_cast<std::uint64_t>(status.st_size);
    if (!S_ISDIR(status.st_mode)) {
      out.files.push_back(path);
      return;
    }
    out.directories.push_back(path);
    const auto entries = list_directory(path);
    // A failed ASSERT returns from this call only; the callers go on with a partial listing, which
    // then fails the comparison too.
    ASSERT_TRUE(entries.ok()) << entries.error();
    for (const auto& entry : *entries) expected_listing(path + "/" + entry.name, out);
  }
};

TEST_F(ListTree, ListsDepthFirstInSystemOrderFollowingLinks) {
  write("site/a.txt", "aaa");
  write("site/b/c.txt", "c");
  write("site/b/d/e.txt", "eeee");
  write("site/f.txt", "");
  make_dir("site/empty");
  make_dir("outside/inner");
  write("outside/inner/o.txt", "o");
  link(at("outside"), "site/linked");
  // The target is resolved from site/b, so it names site/a.txt. That file is listed twice, once
  // under each name.
  link("../a.txt", "site/b/to_a");

  TreeListing expected;
  expected_listing(at("site"), expected);
  const auto listing = list_tree(at("site"), 0);
  ASSERT_TRUE(listing.ok()) << listing.error().message;
  EXPECT_EQ(listing->directories, expected.directories);
  EXPECT_EQ(listing->files, expected.files);
  EXPECT_EQ(listing->total_size, expected.total_size);
  EXPECT_EQ(listing->directories.front(), at("site"));
  // Through the link, the outside tree is listed under the link's name.
  EXPECT_NE(std::find(listing->files.begin(), listing->files.end(), at("site/linked/inner/o.txt")),
            listing->files.end());
  // The six are a.txt, f.txt, b/c.txt, b/d/e.txt, b/to_a and linked/inner/o.txt.
  EXPECT_EQ(listing->files.size(), 6u);
}

TEST_F(ListTree, BuildsChildPathsOnTheTextAsPassed) {
  write("site/a.txt", "");
  // The trailing slash stays in the root's own text, but no second one is added for children:
  // "site/" gives "site/a.txt", not "site//a.txt".
  const auto listing = list_tree(at("site") + "/", 0);
  ASSERT_TRUE(listing.ok());
  EXPECT_EQ(listing->directories, std::vector<std::string>{at("site") + "/"});
  EXPECT_EQ(listing->files, std::vector<std::string>{at("site/a.txt")});
}

TEST_F(ListTree, StopsAtTheGivenDepth) {
  write("site/a.txt", "");
  write("site/sub/b.txt", "");
  write("site/sub/deeper/c.txt", "");

  // The root counts as level 1, so a depth of 1 names it without reading its entries. The other
  // tests pass 0, which sets no limit.
  const auto alone = list_tree(at("site"), 1);
  ASSERT_TRUE(alone.ok());
  EXPECT_EQ(alone->directories, std::vector<std::string>{at("site")});
  EXPECT_TRUE(alone->files.empty());

  const auto two = list_tree(at("site"), 2);
  ASSERT_TRUE(two.ok());
  EXPECT_EQ(two->directories.size(), 2u);  // site and site/sub, which is not read
  EXPECT_EQ(two->files, std::vector<std::string>{at("site/a.txt")});

  // Level 3 reaches site/sub/b.txt and names site/sub/deeper, but c.txt would be level 4 and is
  // left out.
  const auto three = list_tree(at("site"), 3);
  ASSERT_TRUE(three.ok());
  EXPECT_EQ(three->directories.size(), 3u);
  EXPECT_EQ(three->files.size(), 2u);
}

TEST_F(ListTree, ListsAFileAlone) {
  const std::string file = write("page.txt", "12345");
  const auto listing = list_tree(file, 0);
  ASSERT_TRUE(listing.ok());
  EXPECT_TRUE(listing->directories.empty());
  EXPECT_EQ(listing->files, std::vector<std::string>{file});
  // Only the 5 bytes of the text count, as no directory is listed for a file root.
  EXPECT_EQ(listing->total_size, 5u);
}

TEST_F(ListTree, Fails) {
  make_dir("bad_child");
  // The byte E9 at the end of a name is not valid UTF-8. The same name is also passed as a root
  // that does not exist, and the expected kind is still BadPath, not NotFound.
  write("bad_child/caf\xE9", "");
  make_dir("dangling_inside");
  // Since links are followed, one broken link is enough to fail the listing of the directory
  // around it.
  link("nowhere", "dangling_inside/broken");
  struct Case {
    std::string path;
    FsErrorKind kind;
    const char* message;
  } cases[] = {
      {at("missing"), FsErrorKind::NotFound, "No such file or directory (os error 2)"},
      {at("dangling_inside"), FsErrorKind::NotFound, "No such file or directory (os error 2)"},
      {at("caf\xE9"), FsErrorKind::BadPath, "Invalid path"},
      {at("bad_child"), FsErrorKind::BadPath, "Invalid path"},
  };
  for (const auto& c : cases) {
    const auto listing = list_tree(c.path, 0);
    ASSERT_FALSE(listing.ok()) << c.path;
    EXPECT_EQ(listing.error().kind, c.kind) << c.path;
    EXPECT_EQ(listing.error().message, c.message) << c.path;
  }
}

// A link back up makes every level look like a new directory; the system stops resolving after
// 40 links in one path, and that ends the listing with ELOOP.
TEST_F(ListTree, EndsALinkLoopWithTheSystemRefusal) {
  write("site/a.txt", "");
  link(".", "site/again");
  link("..", "site/up");
  const auto listing = list_tree(at("site"), 0);
  ASSERT_FALSE(listing.ok());
  EXPECT_EQ(listing.error().kind, FsErrorKind::Io);
  EXPECT_EQ(listing.error().message, "Io error. Look inside err_kind for more details.");
  // The kind and message are shared by all Io failures, so the number is what identifies this one.
  // Each turn through a link also lengthens the path, so the limit on path length is accepted as
  // an end too.
  ASSERT_TRUE(listing.error().os_error.has_value());
  EXPECT_TRUE(*listing.error().os_error == ELOOP || *listing.error().os_error == ENAMETOOLONG)
      << listing.error().cause;
}

TEST_F(ListTree, ListsDeepTreesWithFewDescriptors) {
  // The names make 1999 characters, which keeps the full path within Linux's limit of 4096 bytes,
  // so that descriptors are the only thing in short supply.
  const int levels = 1000;
  write(testing::nested_names(levels) + "/leaf.txt", "x");
  testing::FdLimit limit(24);
  const auto listing = list_tree(at("d"), 0);
  ASSERT_TRUE(listing.ok()) << listing.error().cause;
  EXPECT_EQ(listing->directories.size(), static_cast<std::size_t>(levels));
  EXPECT_EQ(listing->files, std::vector<std::string>{at(testing::nested_names(levels) + "/leaf.txt")});
}

}  // namespace
}  // namespace tarnel::fs
