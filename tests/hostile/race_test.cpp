// Files that change while the program runs: a page removed between the walk that found it and its read,
// a directory removed between being listed and being entered, and a project that changes all the time.
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "hostile_test.h"
#include "tarnel/site/page.h"
#include "tarnel/fs/walk.h"
#include "tarnel/site/pipeline.h"

namespace tarnel::hostile {
namespace {

using e2e::RunResult;

constexpr const char* kNotFound = "No such file or directory (os error 2)";

class Races : public Hostile {
 protected:
  void SetUp() override {
    scratch_.write({{"site/config.vkd", "\"dist_dir\" >~< \"dist\""},
                    {"site/index.epellum", std::string(kFrontMatter)},
                    {"site/posts/a.epellum", std::string(kFrontMatter)},
                    {"site/drafts/b.epellum", std::string(kFrontMatter)},
                    {"site/layouts/page.layout", "{ page.url }"}});
  }
  std::string site() const { return scratch_.path_of("site"); }
};

TEST_F(Races, APageRemovedAfterTheWalkFailsItsReadWithTheSystemsText) {
  auto pages = site::find_content_files(site());
  ASSERT_TRUE(pages.ok());
  ASSERT_EQ(pages->size(), 3u);
  for (const std::string& page : *pages) std::filesystem::remove(page);
  for (const std::string& page : *pages) {
    auto record = site::read_content_file(site(), "dist", page);
    ASSERT_FALSE(record.ok()) << page;
    EXPECT_EQ(record.error().display(), "I/O error: \"" + std::string(kNotFound) + "\"");
  }
}

TEST_F(Races, ADirectoryRemovedAfterItWasListedIsAWalkFailureAndTheWalkGoesOn) {
  fs::Walker walker = fs::walk(site());
  std::set<std::string> seen;
  std::optional<fs::WalkFailure> failure;
  bool removed = false;
  while (auto item = walker.next()) {
    if (!*item) {
      failure = item->error();
      continue;
    }
    const std::string path = item->value().path;
    seen.insert(path);
    // The walk has listed the project and now yields "drafts"; it is entered only on the next step.
    if (path == site() + "/drafts") removed = std::filesystem::remove_all(path) > 0;
  }
  ASSERT_TRUE(removed);
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->display(), "IO error for operation on " + site() + "/drafts: " + kNotFound);
  EXPECT_TRUE(seen.contains(site() + "/posts/a.epellum"));
  EXPECT_FALSE(seen.contains(site() + "/drafts/b.epellum"));
}

// Pages and directories appear and vanish all the time while the program runs again and again: every
// run must end with one of the texts that some order of events explains, never with a signal.
TEST_F(Races, AProjectThatKeepsChangingGivesAResultOrAClearErrorEveryTime) {
  std::atomic<bool> stop = false;
  std::thread churn([this, &stop] {
    const std::string posts = site() + "/posts", drafts = site() + "/drafts";
    for (unsigned round = 0; !stop; ++round) {
      // Pages are renamed into place, so a read sees either the whole page or none.
      std::ofstream(posts + "/next.tmp") << kFrontMatter;
      ::rename((posts + "/next.tmp").c_str(), (posts + "/churn.epellum").c_str());
      if (round % 2 == 0) std::filesystem::remove(posts + "/churn.epellum");
      std::filesystem::remove_all(drafts);
      std::filesystem::create_directory(drafts);
      std::ofstream(drafts + "/next.tmp") << kFrontMatter;
      ::rename((drafts + "/next.tmp").c_str(), (drafts + "/b.epellum").c_str());
    }
  });
  const std::set<std::string> explained_failures = {
      "I/O error: \"" + std::string(kNotFound) + "\"\n",
      "Walk error: \"IO error for operation on site/drafts: " + std::string(kNotFound) + "\"\n",
  };
  std::size_t runs = 0, failures = 0;
  for (; runs < 40; ++runs) {
    const char* command = runs % 2 == 0 ? "test" : "build";
    const RunResult result = scratch_.run({command, "site"});
    ASSERT_EQ(result.signal, 0) << testing::PrintToString(result);
    ASSERT_TRUE(result.harness_error.empty()) << result.harness_error;
    if (result.exit_code == 0) {
      EXPECT_TRUE(result.err.empty());
      EXPECT_TRUE(result.out.starts_with("Project at path \"site\" ")) << result.out;
      continue;
    }
    ++failures;
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(explained_failures.contains(result.err)) << result.err;
  }
  stop = true;
  churn.join();
  RecordProperty("failed_runs", static_cast<int>(failures));
}

}  // namespace
}  // namespace tarnel::hostile
