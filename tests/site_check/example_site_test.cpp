// The example site, built by the program under test, refers only to files that the build produced.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/harness.h"
#include "link_check.h"

namespace tarnel::site_check {
namespace {

namespace fs = std::filesystem;

TEST(ExampleSite, EveryAddressOfTheBuiltSiteResolves) {
  e2e::Scratch scratch;
  fs::copy(TARNEL_EXAMPLE_SITE, scratch.path_of("site"), fs::copy_options::recursive);
  fs::remove_all(scratch.path_of("site/public"));  // left by an earlier "make site"
  ASSERT_EQ(scratch.run({"build", "site"}), e2e::RunResult::success("Project at path \"site\" built.\n"));

  const LinkReport report = check_links(scratch.path_of("site/public"));
  for (const BrokenReference& broken : report.broken) {
    ADD_FAILURE() << broken.file << ": " << broken.reference << " " << broken.reason;
  }
  EXPECT_GE(report.files, 2u) << "no pages were checked";
  EXPECT_GT(report.references, 0u) << "the pages refer to nothing";
  EXPECT_TRUE(scratch.exists("site/public/index.html"));
}

}  // namespace
}  // namespace tarnel::site_check
