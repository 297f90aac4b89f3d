// A new project from the starter: made whole, and never over or beside anything that exists.
#include "tarnel/serve/new_project.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace tarnel::serve {
namespace {

namespace stdfs = std::filesystem;

// Each test gets a fresh root with a starter that holds a nested file, a 200 KiB file, an empty
// folder and a file only its owner may read, so a copier that drops one of these shows up in the
// comparison.
class NewProject : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (stdfs::temp_directory_path() / "tarnel_new_XXXXXX").string();
    // mkdtemp writes the chosen name over the X's, so it needs the string's own writable buffer,
    // and root_ can be set only afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    write("starter/config.vkd", "\"dist_dir\" >~< \"public\"\n");
    write("starter/static/css/site.css", "body{}");
    write("starter/index.epellum", std::string(200 * 1024, 'x'));  // more than one read's worth
    // write() makes folders only on the way to a file, so the empty one is made by hand.
    stdfs::create_directory(root_ + "/starter/empty");
    ::chmod((root_ + "/starter/config.vkd").c_str(), 0600);
  }
  void TearDown() override { stdfs::remove_all(root_); }

  void write(const std::string& relative, const std::string& bytes) const {
    stdfs::create_directories(stdfs::path(root_ + "/" + relative).parent_path());
    std::ofstream(root_ + "/" + relative, std::ios::trunc) << bytes;
  }
  std::string read(const std::string& relative) const {
    std::ostringstream out;
    out << std::ifstream(root_ + "/" + relative).rdbuf();
    return out.str();
  }
  /// Every path below `relative`, with a file's bytes.
  std::map<std::string, std::string> tree(const std::string& relative) const {
    std::map<std::string, std::string> found;
    for (const auto& entry : stdfs::recursive_directory_iterator(root_ + "/" + relative)) {
      const std::string path = stdfs::relative(entry.path(), root_ + "/" + relative).string();
      // Folders get a marker instead of bytes, so an empty folder still counts when two trees are
      // compared. A dangling link is no regular file either and gets the same marker.
      found[path] = entry.is_regular_file() ? read(relative + "/" + path) : std::string("(folder)");
    }
    return found;
  }

  std::string root_;
};

TEST_F(NewProject, CopiesTheStarterWhole) {
  ASSERT_TRUE(copy_starter(root_ + "/starter", root_ + "/mine").ok());
  EXPECT_EQ(tree("mine"), tree("starter"));
  struct stat status {};
  ASSERT_EQ(::stat((root_ + "/mine/config.vkd").c_str(), &status), 0);
  // tree() does not look at permissions, so they are checked apart; the mask drops the file type
  // bits that st_mode also holds.
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(NewProject, RefusesWhatExistsAndAMissingParentWritingNothing) {
  write("file", "mine");
  stdfs::create_directory(root_ + "/folder");
  write("folder/kept", "kept");
  // exists() follows a link and would report this one as absent, so a refusal here shows that the
  // link itself counts as something in the way.
  ASSERT_EQ(::symlink((root_ + "/elsewhere").c_str(), (root_ + "/link").c_str()), 0);  // dangling
  const auto before = tree("");
  const std::pair<const char*, std::string> cases[] = {
      {"file", "\"" + root_ + "/file\" already exists; --new makes a new project directory"},
      {"folder", "\"" + root_ + "/folder\" already exists; --new makes a new project directory"},
      {"link", "\"" + root_ + "/link\" already exists; --new makes a new project directory"},
      {"missing/mine", "cannot make \"" + root_ + "/missing/mine\": its parent directory does not exist"},
  };
  for (const auto& [name, reason] : cases) {
    const Status made = copy_starter(root_ + "/starter", root_ + "/" + name);
    ASSERT_FALSE(made.ok()) << name;
    EXPECT_EQ(made.error(), reason);
  }
  // Compared once after the four attempts: a folder half made, or a temporary one left beside the
  // target, would show as an extra entry.
  EXPECT_EQ(tree(""), before);
  EXPECT_FALSE(stdfs::exists(root_ + "/elsewhere"));
}

TEST_F(NewProject, WithoutAStarterMakesNothing) {
  const Status made = copy_starter(root_ + "/no-starter", root_ + "/mine");
  ASSERT_FALSE(made.ok());
  EXPECT_EQ(made.error(), "the starter site is not installed (looked for \"" + root_ + "/no-starter\")");
  EXPECT_FALSE(stdfs::exists(root_ + "/mine"));
}

}  // namespace
}  // namespace tarnel::serve
