/*
 * Checks the Walker, which yields a root and the entries below it one at a time through next(),
 * each either an entry or a failure. Most tests flatten a walk into text lines with walk_lines and
 * compare them with a hand-written list or with the order that plain recursion over the system's
 * directory streams gives. Others drive the Walker directly, to skip a directory's entries or to
 * read stamps. Where the system's order cannot be known, the lines after the root are sorted
 * first.
 */
#include "tarnel/fs/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>

#include "fd_limit.h"
#include "tarnel/fs/directory.h"
#include "temp_dir.h"

namespace tarnel::fs {
namespace {

// One line per yielded element: "Directory <path>", "Symlink <path>", or "failure <display>".
std::vector<std::string> walk_lines(std::string_view root, WalkOptions options = {}) {
  std::vector<std::string> lines;
  Walker walker = walk(root, options);
  // The loop ends when next() returns nothing. A failure is an element like any other, so the
  // lines after it are still collected.
  while (auto item = walker.next()) {
    if (item->ok()) {
      // The first dereference opens the optional, the second the result inside it, which holds an
      // entry only when ok() is true.
      lines.push_back(std::string(entry_type_name((*item)->type)) + " " + (*item)->path);
    } else {
      lines.push_back("failure " + item->error().display());
    }
  }
  return lines;
}

class Walk : public testing::TempDirTest {
 protected:
  // The order a walk must have, by plain recursion over the system's directory streams: each
  // directory, then its entries in the system's order, links not entered.
  static void expected_lines(const std::string& path, EntryType type, std::vector<std::string>& out) {
    out.push_back(std::string(entry_type_name(type)) + " " + path);
    if (type != EntryType::Directory) return;
    // Entries are collected first and the stream is closed before the recursion, so the reference
    // holds no stream open per level.
    std::vector<std::pair<std::string, EntryType>> entries;
    DIR* dir = ::opendir(path.c_str());
    ASSERT_NE(dir, nullptr) << path;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      // Entering "." or ".." would recurse without end.
      if (name == "." || name == "..") continue;
      struct stat status {};
      // lstat describes the link itself, so a link to a directory is recorded as Symlink and the
      // recursion returns at once for it.
      ASSERT_EQ(::lstat((path + "/" + name).c_str(), &status), 0);
      const EntryType entry_type = S_ISDIR(status.st_mode)   ? EntryType::Directory
                             : S_ISREG(status.st_mode) ? EntryType::File
                             : S_ISLNK(status.st_mode) ? EntryType::Symlink
                                                       : EntryType::Other;
      entries.emplace_back(name, entry_type);
    }
    ::closedir(dir);
    for (const auto& [name, child_type] : entries) expected_lines(path + "/" + name, child_type, out);
  }
};

TEST_F(Walk, YieldsTheRootThenEveryEntryDepthFirstInSystemOrder) {
  write("site/index.epellum", "");
  write("site/posts/hello.epellum", "");
  write("site/posts/drafts/old.epellum", "");
  write("site/posts/z.txt", "");
  write("site/layouts/post.layout", "");
  make_dir("site/empty");
  ASSERT_EQ(::mkfifo(at("site/fifo").c_str(), 0600), 0);

  // Both sides read the same unchanged directories, so their order agrees and the lines are
  // compared unsorted.
  std::vector<std::string> expected;
  expected_lines(at("site"), EntryType::Directory, expected);
  EXPECT_EQ(walk_lines(at("site")), expected);
  // Five directories (site, posts, drafts, layouts, empty), five regular files and the fifo. The
  // count guards against a reference that stopped early and would match an equally short walk.
  EXPECT_EQ(expected.size(), 11u);
  EXPECT_NE(std::find(expected.begin(), expected.end(), "Other " + at("site/fifo")), expected.end());
}

// More entries than one read of the directory returns.
TEST_F(Walk, YieldsEveryEntryOfALargeDirectoryInSystemOrder) {
  // 600 names of over 200 bytes each come to more than 120,000 bytes of names alone.
  const std::string name(200, 'n');
  for (int i = 0; i < 600; ++i) write("site/posts/" + std::to_string(i) + name, "");
  make_dir("site/posts/drafts");
  std::vector<std::string> expected;
  expected_lines(at("site"), EntryType::Directory, expected);
  // The 600 files plus site, site/posts and site/posts/drafts.
  EXPECT_EQ(expected.size(), 603u);
  EXPECT_EQ(walk_lines(at("site")), expected);
}

// Reading a directory would otherwise stamp its access time, a journalled inode write per directory.
TEST_F(Walk, LeavesTheAccessTimesOfTheDirectoriesItReads) {
  write("site/posts/a.epellum", "");
  // Sets the access time to second 1000 and leaves the modification time as it is. An access time
  // older than the modification time is one that even a relatime mount updates on a read, so an
  // ordinary read could show.
  const timespec old_access[2] = {{1000, 0}, {0, UTIME_OMIT}};
  for (const char* dir : {"site", "site/posts"}) ASSERT_EQ(::utimensat(AT_FDCWD, at(dir).c_str(), old_access, 0), 0);
  // Three lines, for both directories and the file, prove that the directories were really read;
  // otherwise unchanged times would mean nothing.
  ASSERT_EQ(walk_lines(at("site")).size(), 3u);
  for (const char* dir : {"site", "site/posts"}) {
    struct stat status {};
    ASSERT_EQ(::stat(at(dir).c_str(), &status), 0);
    EXPECT_EQ(status.st_atim.tv_sec, 1000) << dir;
  }
}

TEST_F(Walk, YieldsLinksBelowTheRootWithoutEnteringThem) {
  write("outside/secret.epellum", "");
  write("site/page.epellum", "");
  link(at("outside"), "site/to_outside");
  // This link points to its own directory, so a walk that entered it would keep finding the same
  // entries.
  link(".", "site/loop");
  link("page.epellum", "site/to_page");
  link("missing", "site/dangling");

  const auto lines = walk_lines(at("site"));
  std::vector<std::string> sorted = lines;
  // The root is left out of the sort, so the comparison still requires it to come first.
  std::sort(sorted.begin() + 1, sorted.end());
  EXPECT_EQ(sorted, (std::vector<std::string>{
                        "Directory " + at("site"),
                        "File " + at("site/page.epellum"),
                        "Symlink " + at("site/dangling"),
                        "Symlink " + at("site/loop"),
                        "Symlink " + at("site/to_outside"),
                        "Symlink " + at("site/to_page"),
                    }));
}

// What the watcher and the tree listing walk with: only directories and links, links followed, a depth,
// and skipping a directory's entries on request. Lines are sorted below the root.
TEST_F(Walk, WalksWithItsOptions) {
  write("outside/deep/secret.txt", "");
  write("site/page.epellum", "");
  write("site/sub/inner/leaf.txt", "");
  link(at("outside"), "site/to_outside");
  link("page.epellum", "site/to_page");
  const auto sorted = [](std::vector<std::string> lines) {
    std::sort(lines.begin() + 1, lines.end());
    return lines;
  };
  // Unfollowed links are yielded whatever they point to, so to_page appears although its target is
  // a file.
  EXPECT_EQ(sorted(walk_lines(at("site"), WalkOptions{.files = false})),
            (std::vector<std::string>{"Directory " + at("site"), "Directory " + at("site/sub"),
                                      "Directory " + at("site/sub/inner"), "Symlink " + at("site/to_outside"),
                                      "Symlink " + at("site/to_page")}));
  // Once followed, a link takes its target's type: to_page becomes a file and is dropped, while
  // to_outside becomes a directory and is entered.
  EXPECT_EQ(sorted(walk_lines(at("site"), WalkOptions{.follow_links = true, .files = false})),
            (std::vector<std::string>{"Directory " + at("site"), "Directory " + at("site/sub"),
                                      "Directory " + at("site/sub/inner"), "Directory " + at("site/to_outside"),
                                      "Directory " + at("site/to_outside/deep")}));
  // Depth 2 covers the root and its direct entries. sub and to_outside are named but not read, so
  // inner and deep are missing.
  EXPECT_EQ(sorted(walk_lines(at("site"), WalkOptions{.follow_links = true, .depth = 2})),
            (std::vector<std::string>{"Directory " + at("site"), "Directory " + at("site/sub"),
                                      "Directory " + at("site/to_outside"), "File " + at("site/page.epellum"),
                                      "File " + at("site/to_page")}));
  EXPECT_EQ(walk_lines(at("site"), WalkOptions{.depth = 1}), std::vector<std::string>{"Directory " + at("site")});

  Walker walker = walk(at("site"), WalkOptions{.files = false});
  std::vector<std::string> seen;
  while (auto item = walker.next()) {
    ASSERT_TRUE(item->ok());
    seen.push_back((*item)->path);
    // Called right after next() has returned the directory and before the next call, while its
    // entries are still to come. The directory itself has already been yielded, so it is seen once
    // and inner not at all.
    if ((*item)->path == at("site/sub")) walker.skip_entries();
  }
  EXPECT_EQ(std::count(seen.begin(), seen.end(), at("site/sub/inner")), 0);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), at("site/sub")), 1);
}

// The stamps the preview's polling compares: a rewrite of the same size with its modification time set
// back still differs, by its status-change time.
TEST_F(Walk, GivesEveryEntrysStampWhenAsked) {
  const std::string page = write("site/page.epellum", "one");
  // Each call walks the tree afresh, so nothing is kept from the walk before the rewrite. The
  // result is empty if the page was never yielded.
  const auto stamp = [&] {
    Walker walker = walk(at("site"), WalkOptions{.status = true});
    std::optional<Stamp> found;
    while (auto item = walker.next()) {
      if (item->ok() && (*item)->path == page) found = (*item)->stamp;
    }
    return found;
  };
  const auto before = stamp();
  ASSERT_TRUE(before);
  EXPECT_EQ(before->size, 3);
  struct stat status {};
  // Read before the rewrite, to keep the times that are put back afterwards.
  ASSERT_EQ(::stat(page.c_str(), &status), 0);
  ::usleep(20000);
  // Same length as "one", so the size cannot give the change away. The pause before it lets the
  // file system's clock move on, as two writes in quick succession could get equal change times.
  write("site/page.epellum", "two");
  const timespec times[2] = {status.st_atim, status.st_mtim};
  // utimensat can set the access and modification times but not the status-change time, which the
  // call itself moves to the present.
  ASSERT_EQ(::utimensat(AT_FDCWD, page.c_str(), times, 0), 0);
  const auto after = stamp();
  ASSERT_TRUE(after);
  EXPECT_EQ(after->size, before->size);
  EXPECT_EQ(after->modified.tv_nsec, before->modified.tv_nsec);
  EXPECT_NE(*after, *before);
}

TEST_F(Walk, WalksARootThatIsALinkToADirectoryAsThatDirectory) {
  write("real/a.epellum", "");
  link(at("real"), "alias");
  // A link as the root is typed Directory, unlike a link below it, and child paths are built on
  // the link's name, not on its target's.
  EXPECT_EQ(walk_lines(at("alias")),
            (std::vector<std::string>{"Directory " + at("alias"), "File " + at("alias/a.epellum")}));
}

TEST_F(Walk, KeepsTheRootTextAsPassed) {
  write("site/a.txt", "");
  EXPECT_EQ(walk_lines(at("site/")), (std::vector<std::string>{"Directory " + at("site/"), "File " + at("site/a.txt")}));
  // The dot is not folded away: children continue the given text, as in "site/./a.txt".
  EXPECT_EQ(walk_lines(at("site/.")),
            (std::vector<std::string>{"Directory " + at("site/."), "File " + at("site/./a.txt")}));
}

TEST_F(Walk, YieldsAFileRootAlone) {
  const std::string file = write("one.epellum", "");
  EXPECT_EQ(walk_lines(file), std::vector<std::string>{"File " + file});
}

TEST_F(Walk, YieldsAFailureForAMissingRoot) {
  // The failure is the only line: it takes the root's place, and the walk then ends.
  EXPECT_EQ(walk_lines(at("missing")),
            std::vector<std::string>{"failure IO error for operation on " + at("missing") +
                                     ": No such file or directory (os error 2)"});
}

TEST_F(Walk, ShowsTheSystemTextAloneForAFailureWithoutPath) {
  // With a path, display() puts "IO error for operation on <path>: " before the system text; with
  // none there is nothing to name, so the text stands alone.
  const WalkFailure failure{std::nullopt, "Permission denied (os error 13)", 13};
  EXPECT_EQ(failure.display(), "Permission denied (os error 13)");
}

TEST_F(Walk, YieldsAnUnreadableDirectoryAsAFailureAndGoesOn) {
  if (running_as_root()) GTEST_SKIP() << "permissions do not bind root";
  write("site/locked/inside.txt", "");
  // Mode 0 stops the directory from being opened, yet its parent can still list it. The mode is
  // given back before the comparison so that TearDown can remove the tree.
  ASSERT_EQ(::chmod(at("site/locked").c_str(), 0), 0);
  const auto lines = walk_lines(at("site"));
  ::chmod(at("site/locked").c_str(), 0755);
  // The directory is yielded before it is opened for reading, so its own line comes first and the
  // failure follows with the same path.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Directory " + at("site"),
                       "Directory " + at("site/locked"),
                       "failure IO error for operation on " + at("site/locked") + ": Permission denied (os error 13)",
                   }));
}

// A path past the system's limit cannot be opened; that directory is a failure like any other.
TEST_F(Walk, YieldsADirectoryTooDeepToNameAsAFailure) {
  const std::string name(200, 'n');
  const int levels = 25;  // about 5000 bytes of path
  // Each level is made relative to its parent's descriptor, because the full path, 25 times 201
  // bytes, exceeds the 4096 that a single call accepts. The descriptors stay open for the removal
  // below.
  std::vector<int> fds = {::open(root_.c_str(), O_RDONLY | O_DIRECTORY)};
  for (int i = 0; i < levels; ++i) {
    ASSERT_EQ(::mkdirat(fds.back(), name.c_str(), 0755), 0);
    fds.push_back(::openat(fds.back(), name.c_str(), O_RDONLY | O_DIRECTORY));
  }
  // A sibling of the deep chain; finding it in the lines shows that the failure did not cut the
  // rest of the walk short.
  write("z.txt", "");

  const auto lines = walk_lines(root_);
  auto failure = std::find_if(lines.begin(), lines.end(), [](const std::string& line) { return line.starts_with("failure"); });
  ASSERT_NE(failure, lines.end());
  EXPECT_TRUE(failure->ends_with(": File name too long (os error 36)")) << failure->substr(failure->size() - 60);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "File " + at("z.txt")), lines.end());

  // Too deep for path-based removal: take it down through the descriptors.
  for (int i = levels; i > 0; --i) {
    ::close(fds[static_cast<std::size_t>(i)]);
    // Level i is removed through the descriptor of level i - 1, from 25 down to 1, since only an
    // empty directory can be removed. TearDown then finds just the root and z.txt.
    EXPECT_EQ(::unlinkat(fds[static_cast<std::size_t>(i - 1)], name.c_str(), AT_REMOVEDIR), 0);
  }
  ::close(fds[0]);
}

TEST_F(Walk, WalksDeepTreesWithFewDescriptors) {
  const int levels = 1000;
  write(testing::nested_names(levels) + "/leaf.epellum", "");
  testing::FdLimit limit(24);
  const auto lines = walk_lines(at("d"));
  // One line for each of the 1000 directories and one for the leaf, 1001 in all.
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(levels) + 1);
  EXPECT_EQ(lines.back(), "File " + at(testing::nested_names(levels) + "/leaf.epellum"));
}

}  // namespace
}  // namespace tarnel::fs
