// Projects that try to make the program write or remove files that are not its output. Each one is
// built inside "box", with files beside the project and beside "box" that nothing may touch; the program
// must refuse with its message and leave everything outside the output directory as it was.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "e2e/harness.h"
#include "e2e/site_projects.h"

namespace tarnel::e2e {
namespace {

constexpr const char* kProject = "box/site";
constexpr const char* kOutput = "box/site/public";  // the only place a build may write to

// Files beside the project and beside its directory, where a page named ".." or a copy of ".." would land.
const FileTree kSentinels = {
    {"index.html", "sentinel beside box"},
    {"keep.txt", "sentinel beside box"},
    {"box/index.html", "sentinel beside the project"},
    {"box/keep.txt", "sentinel beside the project"},
    {"box/site/index.html", "sentinel in the project"},
};

// A project that builds; each case adds to it or changes it.
const FileTree kBase = {
    {"config.vkd", "\"dist_dir\" >~< \"public\"\n"},
    {"index.epellum", page("Home", "page")},
    {"layouts/page.layout", "{ page.url }"},
};

std::string config(std::string_view dist_dir, std::string_view more = "") {
  return "\"dist_dir\" >~< \"" + std::string(dist_dir) + "\"\n" + std::string(more);
}

std::string refused_input(std::string_view output, std::string_view relation, std::string_view input) {
  return "Refusing to clean \"box/site/" + std::string(output) + "\": the output directory " +
         std::string(relation) + " " + std::string(input) + ", so removing it would delete an input of the project.\n";
}

std::string not_a_directory(std::string_view output) {
  return "Refusing to clean \"box/site/" + std::string(output) + "\": it is not a directory.\n";
}

std::string refused_page(std::string_view page, std::string_view step) {
  return "The page \"box/site/" + std::string(page) + "\" cannot be built: its name gives \"" + std::string(step) +
         "\" as a step of its address and output directory.\n";
}

std::string refused_copy(std::string_view entry) {
  return "Refusing to copy the copy_files entry \"" + std::string(entry) +
         "\": a copied directory must end in a name, or its copy would not land inside the output directory.\n";
}

struct HostileProject {
  const char* what;
  FileTree files;                                   // below the project, over the base
  std::vector<std::pair<const char*, const char*>> links;  // below the project: path -> target
  bool built_first;                                 // `build` runs before the command, whatever its outcome
  const char* command;
  std::string error;
};

FileTree outside_output(FileTree files) {
  std::erase_if(files, [](const auto& file) { return file.first.starts_with(std::string(kOutput) + "/"); });
  return files;
}

std::vector<std::string> entries_outside_output(std::vector<std::string> entries) {
  std::erase_if(entries, [](const std::string& entry) { return entry.starts_with(std::string(kOutput) + "/"); });
  return entries;
}

TEST(Safety, HostileProjectsAreRefusedAndEveryFileOutsideTheOutputSurvives) {
  const HostileProject cases[] = {
      // `clean` of something that is not a directory.
      {"the configuration", {{"config.vkd", config("config.vkd")}}, {}, true, "clean", not_a_directory("config.vkd")},
      {"a layout", {{"config.vkd", config("layouts/page.layout")}}, {}, true, "clean",
       not_a_directory("layouts/page.layout")},
      {"a page", {{"config.vkd", config("index.epellum")}}, {}, true, "clean", not_a_directory("index.epellum")},
      // `clean` of a directory that is an input.
      {"the layouts", {{"config.vkd", config("layouts")}}, {}, true, "clean",
       refused_input("layouts", "is", "the layouts directory \"box/site/layouts\"")},
      {"the data", {{"config.vkd", config("data")}, {"data/links.vkd", "\"items\" >~< []\n"}}, {}, true, "clean",
       refused_input("data", "is", "the data directory \"box/site/data\"")},
      {"a listed directory",
       {{"config.vkd", config("posts", "\"iter_content\" >~< [\"posts\"]\n")}, {"posts/a.epellum", page("A", "page")}},
       {}, true, "clean", refused_input("posts", "is", "the iter_content directory \"box/site/posts\"")},
      {"a copied directory",
       {{"config.vkd", config("static", "\"copy_files\" >~< [\"static\"]\n")}, {"static/site.css", "css"}}, {}, false,
       "clean", refused_input("static", "is", "the copy_files source \"box/site/static\"")},
      // `clean` of a directory that holds an input.
      {"a folder of pages", {{"config.vkd", config("docs")}, {"docs/guide.epellum", page("Guide", "page")}}, {}, true,
       "clean", refused_input("docs", "contains", "the content page \"box/site/docs/guide.epellum\"")},
      {"a folder holding a copied directory",
       {{"config.vkd", config("assets", "\"copy_files\" >~< [\"assets/img\"]\n")}, {"assets/img/a.png", "png"}}, {},
       false, "clean", refused_input("assets", "contains", "the copy_files source \"box/site/assets/img\"")},
      // ... and the same reached through links.
      {"the project through a link", {{"config.vkd", config("up/site")}}, {{"up", ".."}}, false, "clean",
       "Refusing to clean \"box/site/up/site\": the output directory is the project directory or contains it, so "
       "removing it would delete the project.\n"},
      {"the layouts through a link", {{"config.vkd", config("up/site/layouts")}}, {{"up", ".."}}, false, "clean",
       refused_input("up/site/layouts", "is", "the layouts directory \"box/site/layouts\"")},
      {"a data directory that is a link",
       {{"config.vkd", config("data")}, {"shared/links.vkd", "\"items\" >~< []\n"}}, {{"data", "shared"}}, false,
       "clean", refused_input("data", "is", "the data directory \"box/site/data\"")},
      // Pages whose name makes a path step of "." or "..".
      {"a page named ..", {{"...epellum", page("Up", "page")}}, {}, false, "build", refused_page("...epellum", "..")},
      {"a page named .. with the project as output",
       {{"config.vkd", config(".")}, {"...epellum", page("Up", "page")}}, {}, false, "build",
       refused_page("...epellum", "..")},
      {"a page named .", {{"..epellum", page("Here", "page")}}, {}, false, "build", refused_page("..epellum", ".")},
      {"a page named .. in a folder", {{"posts/...epellum", page("Up", "page")}}, {}, false, "build",
       refused_page("posts/...epellum", "..")},
      // Copied directories that would not land inside the output.
      {"a copy of ..", {{"config.vkd", config("public", "\"copy_files\" >~< [\"..\"]\n")}}, {}, false, "build",
       refused_copy("..")},
      {"a copy of ../..", {{"config.vkd", config("public", "\"copy_files\" >~< [\"../..\"]\n")}}, {}, false, "build",
       refused_copy("../..")},
      {"a copy ending in ..",
       {{"config.vkd", config("public", "\"copy_files\" >~< [\"static/..\"]\n")}, {"static/a.css", "css"}}, {}, false,
       "build", refused_copy("static/..")},
  };
  for (const HostileProject& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    scratch.write(kSentinels);
    scratch.write(merged(kBase, c.files), kProject);
    for (const auto& [path, target] : c.links) scratch.make_link(std::string(kProject) + "/" + path, target);
    if (c.built_first) (void)scratch.run({"build", kProject});
    const FileTree files = outside_output(scratch.files());
    const std::vector<std::string> entries = entries_outside_output(scratch.entries());

    EXPECT_EQ(scratch.run({c.command, kProject}), RunResult::failure(c.error));
    EXPECT_EQ(outside_output(scratch.files()), files);
    EXPECT_EQ(entries_outside_output(scratch.entries()), entries);
    for (const auto& [path, content] : kSentinels) EXPECT_EQ(scratch.files()[path], content) << path;
  }
}

TEST(Safety, ACopyOfTheCurrentDirectoryIsRefusedWhereItWouldSpillIntoTheOutputItself) {
  // Given as "site", the entry "." is "site/." and lands in the output as "site"; given as ".", it is "./."
  // and would have no name of its own.
  Scratch scratch;
  scratch.write(merged(kBase, {{"config.vkd", config("public", "\"copy_files\" >~< [\".\"]\n")}}), "site");
  EXPECT_EQ(scratch.run({"build", "."}, RunOptions().in("site")), RunResult::failure(refused_copy(".")));
  EXPECT_EQ(scratch.files("site/public"), (FileTree{{"index.html", "/"}}));
  const FileTree project = scratch.files("site");
  EXPECT_EQ(scratch.run({"build", "site"}), RunResult::success("Project at path \"site\" built.\n"));
  EXPECT_EQ(scratch.files("site/public/site"), project);
}

// Runs `clean` on the project with `source` bind-mounted on its output directory, in a mount namespace
// of its own so the mount ends with the run. Nothing when the system allows no such namespace.
std::optional<RunResult> clean_with_bind_mount(const Scratch& scratch, const std::string& source) {
  constexpr const char* kUnshare = "/usr/bin/unshare";
  if (run_program(kUnshare, {"-rm", "true"}, scratch.path()).exit_code != 0) return std::nullopt;
  constexpr int kNoMount = 97;
  RunResult result = run_program(
      kUnshare,
      {"-rm", "sh", "-c", "mount --bind \"$1\" \"$2\" 2>/dev/null || exit 97; exec \"$3\" clean box/site", "sh",
       source, std::string(kOutput), tarnel_binary()},
      scratch.path());
  if (result.exit_code == kNoMount) return std::nullopt;
  return result;
}

TEST(Safety, CleanSeesThroughABindMountOfTheProjectOrOfAnInput) {
  const struct {
    const char* source;
    std::string error;
  } cases[] = {
      {"box",
       "Refusing to clean \"box/site/public\": the output directory is the project directory or contains it, so "
       "removing it would delete the project.\n"},
      {"box/site/layouts", refused_input("public", "is", "the layouts directory \"box/site/layouts\"")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    Scratch scratch;
    scratch.write(kSentinels);
    scratch.write(kBase, kProject);
    scratch.make_directory(kOutput);
    const FileTree files = scratch.files();
    const auto result = clean_with_bind_mount(scratch, c.source);
    if (!result) GTEST_SKIP() << "no bind mounts in a namespace of our own here";
    EXPECT_EQ(*result, RunResult::failure(c.error));
    EXPECT_EQ(scratch.files(), files);
  }
}

TEST(Safety, CleanKeepsTheLinkThatTheProjectIsNamedBy) {
  Scratch scratch;
  scratch.write(merged(kBase, {{"config.vkd", config(".")}}), "site");
  scratch.make_link("alias", "site");
  const auto entries = scratch.entries();
  EXPECT_EQ(scratch.run({"clean", "alias"}),
            RunResult::failure("Refusing to clean \"alias/.\": the output directory is the project directory or "
                               "contains it, so removing it would delete the project.\n"));
  EXPECT_EQ(scratch.entries(), entries);
}

}  // namespace
}  // namespace tarnel::e2e
