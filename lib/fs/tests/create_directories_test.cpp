/*
 * Tests create_directory_all in two ways. An in-memory system answers with the error numbers mkdir
 * would give and records the calls, which pins their exact order and number. The tests on disk
 * then cover what the fake cannot show: permission bits, ".." in paths and the system's own
 * behaviour.
 */
#include "tarnel/fs/directory_system.h"

#include <sys/stat.h>

#include <cerrno>
#include <set>

#include "tarnel/fs/output.h"
#include "temp_dir.h"

namespace tarnel::fs {
namespace {

// An in-memory tree of directories (and of plain files, which block mkdir) that records each mkdir.
class FakeDirectories final : public detail::DirectorySystem {
 public:
  FakeDirectories(std::set<std::string> directories, std::set<std::string> files = {})
      : directories_(std::move(directories)), files_(std::move(files)) {}

  // Records the path as spelled, so a trailing slash shows up in the expected calls, but looks it
  // up without trailing slashes. Returns 0 or an error number.
  int make_directory(const std::string& spelled) override {
    calls.push_back(spelled);
    std::string path = spelled;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // A plain file gives EEXIST just as a directory does, so the caller has to ask is_directory to
    // tell success from a blocked path.
    if (directories_.count(path) != 0 || files_.count(path) != 0) return EEXIST;
    const auto slash = path.rfind('/');
    const std::string parent = slash == std::string::npos ? "" : path.substr(0, slash);
    // A path without a parent part, such as "top", counts as having an existing parent.
    if (!parent.empty() && directories_.count(parent) == 0) return files_.count(parent) != 0 ? ENOTDIR : ENOENT;
    directories_.insert(path);
    return 0;
  }
  bool is_directory(const std::string& path) override { return directories_.count(path) != 0; }

  std::vector<std::string> calls;

 private:
  std::set<std::string> directories_;
  std::set<std::string> files_;
};

TEST(CreateDirectoryAll, MakesOneCallPerNewDirectoryWhenTheParentExists) {
  // The deepest directory is tried first, and missing parents are visited only after a failure.
  // For dist/a/b/c the calls climb to dist/a, whose parent exists, and then come back down: five
  // calls in all. An existing "dist" costs one call, whose EEXIST is accepted, and an empty path
  // costs none.
  struct Case {
    const char* path;
    std::vector<std::string> calls;
  } cases[] = {
      {"dist/blog", {"dist/blog"}},
      {"dist", {"dist"}},
      {"dist/blog/first", {"dist/blog/first", "dist/blog", "dist/blog/first"}},
      {"dist/a/b/c", {"dist/a/b/c", "dist/a/b", "dist/a", "dist/a/b", "dist/a/b/c"}},
      {"dist/a/b/", {"dist/a/b/", "dist/a", "dist/a/b/"}},
      {"top", {"top"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    FakeDirectories system({"dist"});
    const Status made = detail::create_directory_all(c.path, system);
    EXPECT_TRUE(made.ok()) << c.path << ": " << made.error();
    EXPECT_EQ(system.calls, c.calls) << c.path;
  }
}

TEST(CreateDirectoryAll, FailsWhereAFileIsInTheWay) {
  FakeDirectories system({"dist"}, {"dist/page"});
  const Status in_place = detail::create_directory_all("dist/page", system);
  ASSERT_FALSE(in_place.ok());
  EXPECT_EQ(in_place.error(), "File exists (os error 17)");
  // The file is now the parent, so the expected text is that of ENOTDIR, not the EEXIST of the
  // file itself.
  const Status below = detail::create_directory_all("dist/page/sub", system);
  ASSERT_FALSE(below.ok());
  EXPECT_EQ(below.error(), "Not a directory (os error 20)");
}

using CreateDirectoryAllOnDisk = testing::TempDirTest;

TEST_F(CreateDirectoryAllOnDisk, CreatesMissingParentsWithTheDefaultMode) {
  // The mask belongs to the whole process, so it is fixed to make 0777 come out as 0755, and
  // restored before an assertion can leave the test.
  const mode_t mask = ::umask(022);
  const Status made = create_directory_all(at("dist/blog/first"));
  ::umask(mask);
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_EQ(permissions(at("dist")), 0755u);
  EXPECT_EQ(permissions(at("dist/blog/first")), 0755u);
  EXPECT_TRUE(create_directory_all(at("dist/blog")).ok());
  // Here x does not exist yet, and the path resolves to a directory only once x has been made.
  EXPECT_TRUE(create_directory_all(at("dist/blog/../blog/x/..")).ok());
}

TEST_F(CreateDirectoryAllOnDisk, FailsWithTheSystemText) {
  write("page", "");
  struct Case {
    std::string path;
    const char* error;
  } cases[] = {
      {at("page"), "File exists (os error 17)"},
      {at("page/sub"), "Not a directory (os error 20)"},
      {std::string("dist\0x", 6), "file name contained an unexpected NUL byte"},
  };
  for (const auto& c : cases) {
    const Status made = create_directory_all(c.path);
    ASSERT_FALSE(made.ok()) << c.path;
    EXPECT_EQ(made.error(), c.error);
  }
}

}  // namespace
}  // namespace tarnel::fs
