// `clean`: removing the output directory, and refusing to when that would remove the project.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/harness.h"
#include "e2e/site_projects.h"

namespace tarnel::e2e {
namespace {

// Fits runs given "site", because the message repeats the project path as typed.
constexpr const char* kCleaned = "Project at path \"site\" cleaned.\n";

// `output` is the project path joined with the configured directory, not tidied: "site" and "./"
// are shown as "site/./".
std::string refusal(const std::string& output) {
  return "Refusing to clean \"" + output +
         "\": the output directory is the project directory or contains it, so removing it would delete the "
         "project.\n";
}

// Gives a test its own scratch directory and lets it switch the output directory between cases.
// The blog must be copied in first, because `configure` writes nothing but the configuration.
class Clean : public testing::Test {
 protected:
  /// Writes the configuration and returns the project's files as they must stay.
  FileTree configure(const std::string& dist_dir) const {
    const std::string config = "\"dist_dir\" >~< \"" + dist_dir + "\"\n";
    scratch_.write_file("site/config.vkd", config);
    // The configuration just written stands in for the fixture's, so the result can be compared
    // with the whole project after a clean.
    return merged(fixture_files("blog"), {{"config.vkd", config}});
  }

  Scratch scratch_;
};

TEST_F(Clean, ASecondCleanFindsNothingToRemove) {
  copy_blog(scratch_);
  ASSERT_EQ(scratch_.run({"build", "site"}).exit_code, 0);
  EXPECT_EQ(scratch_.run({"clean", "site"}), RunResult::success(kCleaned));
  // Equality with the fixture shows both that the output is gone and that no source file went with
  // it.
  EXPECT_EQ(scratch_.files("site"), fixture_files("blog"));
  EXPECT_EQ(scratch_.run({"clean", "site"}), RunResult::failure("The path \"site/public\" does not exist.\n"));
}

TEST_F(Clean, NamesTheProjectAsTypedIncludingTheEmptyPathForTheCurrentDirectory) {
  // The empty path names the current directory; the guard against removing inputs walks the project
  // by the same name, and a page that lies in the output is still found.
  copy_blog(scratch_);
  // Three ways to reach one project: from inside it with an empty path or ".", and from its parent
  // by name.
  const struct {
    std::string path;
    std::string working_directory;
  } cases[] = {{"", "site"}, {".", "site"}, {"site", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE("\"" + c.path + "\" in \"" + c.working_directory + "\"");
    // The clean in the previous round removed the output, so it has to be made again.
    scratch_.write_file("site/public/index.html", "old");
    EXPECT_EQ(scratch_.run({"clean", c.path}, RunOptions().in(c.working_directory)),
              RunResult::success("Project at path \"" + c.path + "\" cleaned.\n"));
    EXPECT_FALSE(scratch_.exists("site/public"));
    EXPECT_EQ(scratch_.files("site"), fixture_files("blog"));
  }
  // The extension makes this file a content page, so the output directory now holds an input and
  // must be kept.
  scratch_.write_file("site/public/kept.epellum", "a page");
  EXPECT_EQ(scratch_.run({"clean", ""}, RunOptions().in("site")),
            RunResult::failure("Refusing to clean \"public\": the output directory contains the content page "
                               "\"public/kept.epellum\", so removing it would delete an input of the project.\n"));
  EXPECT_TRUE(scratch_.exists("site/public/kept.epellum"));
}

TEST_F(Clean, RefusesWhenTheOutputDirectoryIsTheProjectOrHoldsIt) {
  copy_blog(scratch_);
  // Needed for "sub/..", which resolves to the project only while "sub" exists.
  scratch_.make_directory("site/sub");
  // A relative `dist_dir` is shown behind "site/", so an empty one gives "site/", while an
  // absolute one is shown alone. The last case is the parent of the project, which contains it.
  const struct {
    std::string dist_dir;
    std::string shown;
  } cases[] = {
      {".", "site/."},
      {"..", "site/.."},
      {"", "site/"},
      {"./", "site/./"},
      {"sub/..", "site/sub/.."},
      {scratch_.path_of("site"), scratch_.path_of("site")},
      {scratch_.path_of("site") + "/", scratch_.path_of("site") + "/"},
      {scratch_.path(), scratch_.path()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dist_dir);
    configure(c.dist_dir);
    // Entries also list empty directories such as "sub", which a comparison of files would miss.
    const auto before = scratch_.entries();
    EXPECT_EQ(scratch_.run({"clean", "site"}), RunResult::failure(refusal(c.shown)));
    EXPECT_EQ(scratch_.entries(), before);
  }
}

TEST_F(Clean, RemovesAnOutputLinkAsALinkAndLeavesItsTarget) {
  copy_blog(scratch_);
  scratch_.write({{"elsewhere/keep.txt", "kept\n"}, {"elsewhere/inner/deep.txt", "kept too\n"}});
  // A trailing "/" or "/." still names the link, not the directory it points to.
  const struct {
    const char* link;
    const char* target;
    const char* dist_dir;
  } cases[] = {
      {"site/public", "../elsewhere", "public"},
      {"site/public", "../elsewhere", "public/"},
      {"site/public", "../elsewhere", "public/."},
      {"site/self", ".", "self"},
      {"site/self", ".", "self/"},
      {"site/up", "..", "up"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dist_dir);
    // A successful clean takes the link away, so each case makes its own.
    scratch_.make_link(c.link, c.target);
    const FileTree project = configure(c.dist_dir);
    EXPECT_EQ(scratch_.run({"clean", "site"}), RunResult::success(kCleaned));
    EXPECT_FALSE(scratch_.exists(c.link));
    EXPECT_EQ(scratch_.files("elsewhere"), (FileTree{{"inner/deep.txt", "kept too\n"}, {"keep.txt", "kept\n"}}));
    EXPECT_EQ(scratch_.files("site"), project);
  }
}

TEST_F(Clean, RemovesTheDirectoryThatAPathEndingInDotsNames) {
  // Emptying the directory and then failing to remove "out/." or "gen/x/.." as written would leave a
  // half-cleaned output behind.
  const struct {
    const char* dist_dir;
    const char* removed;
  } cases[] = {{"out/.", "out"}, {"out/./", "out"}, {"gen/x/..", "gen"}};
  // "out/./" loses its last "/" and then "/.", which leaves "out". "gen/x/.." has no final name to
  // remove, so it is resolved to "gen", and "x" goes with it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dist_dir);
    const FileTree project = {{"config.vkd", "\"dist_dir\" >~< \"" + std::string(c.dist_dir) + "\"\n"},
                              {"out/index.html", "old"},
                              {"out/a/index.html", "old"},
                              {"gen/x/index.html", "old"}};
    // Writing the full tree again restores the directory that the previous case removed.
    scratch_.write(project, "site");
    FileTree left = project;
    // The "/" ends the prefix at a directory name. The other output directory stays in the
    // expected tree, so removing too much fails the test as well.
    std::erase_if(left, [&](const auto& file) { return file.first.starts_with(std::string(c.removed) + "/"); });

    EXPECT_EQ(scratch_.run({"clean", "site"}), RunResult::success(kCleaned));
    EXPECT_FALSE(scratch_.exists("site/" + std::string(c.removed)));
    EXPECT_EQ(scratch_.files("site"), left);
  }
}

}  // namespace
}  // namespace tarnel::e2e
