// The output plan evaluated in memory against the same plan carried out on disk by a clean build.
#include <gtest/gtest.h>

#include <algorithm>

#include "project_dir.h"
#include "tarnel/site/output.h"

namespace tarnel::site {
namespace {

using testing::kFront;

// Copying a case copies the initializer_list but not the pairs it refers to, so a copy is usable
// only as long as the table it was taken from.
struct PlanCase {
  const char* name;
  std::initializer_list<std::pair<const char*, std::string>> files;
};

// Each case runs in a scratch directory of its own, created and removed by ProjectDir. The fixture
// has the same name as the plan type, so code inside the test has to write site::OutputPlan to
// reach the latter.
class OutputPlan : public testing::ProjectDir, public ::testing::WithParamInterface<PlanCase> {};

// Builds the front matter for a layout of the caller's choice. front("page") gives the same text
// as kFront.
std::string front(const char* layout) {
  return std::string("\"title\" >~< \"T\" \"layout\" >~< \"") + layout + "\" \"description\" >~< \"D\"";
}

// Paths are relative to the scratch root, and the project itself is the folder "site" below it. A
// case does not say whether its build succeeds or what it produces: the test takes the result on
// disk as the expected one, so a new case needs nothing but its files.
const PlanCase kPlanCases[] = {
    {"PagesAndCopiedFilesAndDirectories",
     {{"site/config.vkd", "\"dist_dir\" >~< \"out\" \"copy_files\" >~< [\"static\", \"robots.txt\"]"},
      {"site/layouts/page.layout", "<{ page.url }>"},
      {"site/index.epellum", kFront},
      {"site/blog/deep/a.epellum", std::string(kFront) + "(^-^)A"},
      {"site/static/css/site.css", "body{}"},
      {"site/static/img/logo.svg", "<svg/>"},
      {"site/robots.txt", "User-agent: *"}}},
    {"ACopiedFileCollidesWithAPage",
     {{"site/config.vkd", "\"dist_dir\" >~< \"out\" \"copy_files\" >~< [\"extra/index.html\"]"},
      {"site/layouts/page.layout", "x"},
      {"site/index.epellum", kFront},
      {"site/extra/index.html", "copied"}}},
    {"ACopiedDirectoryCollidesWithAPageDirectoryFile",
     {{"site/config.vkd", "\"dist_dir\" >~< \"out\" \"copy_files\" >~< [\"assets/blog\"]"},
      {"site/layouts/page.layout", "x"},
      {"site/blog/a.epellum", kFront},
      {"site/assets/blog/a/index.html", "copied"}}},
    {"ACopiedDirectoryMergesIntoAPageDirectory",
     {{"site/config.vkd", "\"dist_dir\" >~< \"out\" \"copy_files\" >~< [\"assets/blog\"]"},
      {"site/layouts/page.layout", "x"},
      {"site/blog/a.epellum", kFront},
      {"site/assets/blog/a/pic.png", "png"}}},
    {"TwoEntriesCopyTheSameName",
     {{"site/config.vkd", "\"dist_dir\" >~< \"out\" \"copy_files\" >~< [\"a/x.txt\", \"b/x.txt\"]"},
      {"site/a/x.txt", "1"},
      {"site/b/x.txt", "2"},
      {"site/layouts/page.layout", "x"},
      {"site/index.epellum", kFront}}},
    {"CopyingWithoutAnyPageFindsNoOutputDirectory",
     {{"site/config.vkd", "\"dist_dir\" >~< \"out\" \"copy_files\" >~< [\"static\", \"robots.txt\"]"},
      {"site/static/a.css", "a"},
      {"site/robots.txt", "r"}}},
    {"AMissingEntryStopsTheCopies",
     {{"site/config.vkd", "\"dist_dir\" >~< \"out\" \"copy_files\" >~< [\"robots.txt\", \"missing\"]"},
      {"site/robots.txt", "r"},
      {"site/layouts/page.layout", "x"},
      {"site/index.epellum", kFront}}},
    {"ADirectoryEntryWithoutANameIsRefusedAfterTheEarlierCopies",
     {{"site/config.vkd", "\"dist_dir\" >~< \"out\" \"copy_files\" >~< [\"robots.txt\", \"static/..\", \"missing\"]"},
      {"site/robots.txt", "r"},
      {"site/static/s.css", "s"},
      {"site/layouts/page.layout", "x"},
      {"site/index.epellum", kFront}}},
    {"AMissingEntryFailsBeforeALaterEntryWithoutAName",
     {{"site/config.vkd", "\"dist_dir\" >~< \"out\" \"copy_files\" >~< [\"missing\", \".\"]"},
      {"site/layouts/page.layout", "x"},
      {"site/index.epellum", kFront}}},
    {"APageWhoseDirectoryIsAnotherPagesFile",
     {{"site/config.vkd", "\"dist_dir\" >~< \"out\""},
      {"site/layouts/page.layout", "x"},
      {"site/index.epellum", kFront},
      {"site/index.html.epellum", kFront}}},
    {"APageBelowAFolderNamedLikeAPageFile",
     {{"site/config.vkd", "\"dist_dir\" >~< \"out\""},
      {"site/layouts/page.layout", "x"},
      {"site/a.epellum", kFront},
      {"site/b.epellum", kFront},
      {"site/a/index.html/c.epellum", kFront}}},
    {"CopiesIntoPageDirectoriesWithAndWithoutPagesBelow",
     {{"site/config.vkd", "\"dist_dir\" >~< \"out\" \"copy_files\" >~< [\"assets/blog\"]"},
      {"site/layouts/page.layout", "x"},
      {"site/blog.epellum", kFront},
      {"site/blog/a.epellum", kFront},
      {"site/blog/b/c.epellum", kFront},
      {"site/assets/blog/a/pic.png", "png"},
      {"site/assets/blog/b/c/notes.txt", "notes"},
      {"site/assets/blog/new/x.txt", "x"}}},
    {"ACopiedFileWhereAPageDirectoryIs",
     {{"site/config.vkd", "\"dist_dir\" >~< \"out\" \"copy_files\" >~< [\"assets/a\"]"},
      {"site/layouts/page.layout", "x"},
      {"site/b.epellum", kFront},
      {"site/a.epellum", kFront},
      {"site/assets/a", "a file"}}},
    {"AnOutputDirectoryWrittenWithDotsAndSlashes",
     {{"site/config.vkd", "\"dist_dir\" >~< \"./out//\" \"copy_files\" >~< [\"static/\"]"},
      {"site/layouts/page.layout", "{ page.url }"},
      {"site/a/b.epellum", front("page")},
      {"site/static/s.css", "s"}}},
};

// A clean build on disk: the pages and copies of the plan, written into an output directory that does
// not exist yet.
TEST_P(OutputPlan, InMemoryGivesTheFilesAndTheFailureOfACleanBuildOnDisk) {
  // write creates the parent directories, so a case lists files only and their order does not
  // matter.
  for (const auto& [path, bytes] : GetParam().files) write(path, bytes);
  const std::string project = at("site");
  auto built = build_site(project);
  ASSERT_TRUE(built.ok()) << built.error().display();
  // Without the qualifier the name would mean the test fixture.
  const site::OutputPlan plan = plan_output(**built);

  // Evaluated before anything is written: the output directory is still absent, so the result in
  // memory cannot be drawn from files that write_output leaves behind.
  auto in_memory = evaluate_output(plan);
  auto on_disk = write_output(plan);
  // The message is put together only when the assertion fails, which means exactly one side has an
  // error, and the condition picks that side. The assertion is fatal because the code below reads
  // the value or the error of both results on the strength of this check.
  ASSERT_EQ(in_memory.ok(), on_disk.ok()) << (in_memory.ok() ? on_disk.error().display() : in_memory.error().display());
  // A case that fails on both sides passes if the text and the file of the failure agree. What the
  // disk build wrote before it stopped is not compared.
  if (!on_disk.ok()) {
    EXPECT_EQ(in_memory.error().display(), on_disk.error().display());
    EXPECT_EQ(in_memory.error().file, on_disk.error().file);
    return;
  }
  // Each page's file is known by the page, in page order.
  std::size_t page_files = 0;
  for (const auto& [key, file] : in_memory->files) {
    if (!file.page) continue;
    ++page_files;
    // The checked access turns a page number past the end into a test failure, and the fatal null
    // check protects the dereference on the next line.
    ASSERT_NE(in_memory->page_keys.at(*file.page), nullptr) << key;
    EXPECT_EQ(*in_memory->page_keys[*file.page], key);
  }
  // The loop has shown that each page file is found under its page's number. Equal counts add the
  // reverse: no page without a file has a key. Such a page is allowed, and its entry is null.
  EXPECT_EQ(static_cast<std::size_t>(std::count_if(in_memory->page_keys.begin(), in_memory->page_keys.end(),
                                                   [](const std::string* key) { return key != nullptr; })),
            page_files);
  // Same shape as the result of files_below, path inside the output directory to bytes, so that
  // the two maps can be compared whole.
  std::map<std::string, std::string> served;
  for (const auto& [key, file] : in_memory->files) {
    std::string bytes;
    // An entry holds no bytes of its own here: a page is rendered now from the built site, and a
    // copied file is read from the source it names.
    if (file.page) {
      ASSERT_TRUE((*built)->render((*built)->pages()[*file.page], bytes).ok());
    } else {
      bytes = read(file.source);
    }
    served[key] = bytes;
  }
  // Comparing whole maps catches a file that is absent, extra or different on either side.
  // files_below lists regular files only, so an empty directory on one side goes unnoticed.
  EXPECT_EQ(served, files_below(plan.output_dir));
}

// The case name becomes the last part of the test's name. GoogleTest requires these names to be
// unique and made of letters, digits and underscores, which is why the cases are named without
// spaces.
INSTANTIATE_TEST_SUITE_P(Cases, OutputPlan, ::testing::ValuesIn(kPlanCases),
                         [](const ::testing::TestParamInfo<PlanCase>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace tarnel::site
