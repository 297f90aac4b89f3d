// The preview's one promise: after any edits, once settled, every address serves exactly what a clean
// `tarnel build` of the project as it is now writes, old addresses are gone, and an error shows exactly
// when that build fails, with its text. Seeded random edits of every kind; a failure prints the seed
// and the edits that led to it. TARNEL_SERVE_SEED=N replays one seed, TARNEL_SERVE_EDITS=N sets the
// number of edits.

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <memory>
#include <sstream>

#include "e2e/harness.h"
#include "serve/http_client.h"
#include "serve/serve_process.h"
#include "serve/served_site.h"
#include "serve/site_model.h"

namespace tarnel::serve_test {
namespace {

std::vector<std::uint64_t> seeds() {
  if (const char* seed = std::getenv("TARNEL_SERVE_SEED")) return {std::strtoull(seed, nullptr, 10)};
  return {1, 2, 3, 4, 5, 6};
}

int edit_count(int otherwise) {
  const char* count = std::getenv("TARNEL_SERVE_EDITS");
  return count != nullptr ? std::atoi(count) : otherwise;
}

std::string last_lines(const std::string& text, int count) {
  std::size_t at = text.size();
  for (int i = 0; i <= count && at != std::string::npos && at > 0; ++i) at = text.rfind('\n', at - 1);
  return at == std::string::npos ? text : text.substr(at + 1);
}

class SettledServer : public testing::TestWithParam<std::uint64_t> {
 protected:
  void SetUp() override {
    scratch_.make_directory("live");
    scratch_.make_directory("work");
    model_.create();
    history_.push_back("create the project");
    server_ = std::make_unique<ServeProcess>(scratch_.path_of("live"), std::vector<std::string>{"site", "--port", "0"});
    ASSERT_TRUE(server_->wait_until_listening()) << server_->describe();
    client_ = std::make_unique<HttpClient>(server_->port());
  }

  /// Empty when the server matches a clean build now, else the whole story of how it came to differ.
  std::string compare() {
    const CleanBuild build = build_copy(scratch_.path_of("live"), "site", scratch_.path_of("work"));
    const std::vector<std::string> differences = compare_with_build(*client_, build, ever_served_);
    if (differences.empty() && server_->running()) return "";
    std::ostringstream report;
    report << "seed " << GetParam() << " (replay: TARNEL_SERVE_SEED=" << GetParam()
           << " TARNEL_SERVE_EDITS=" << history_.size() - 1 << ")\nedits:\n";
    for (std::size_t i = 0; i < history_.size(); ++i) report << "  " << i << ". " << history_[i] << "\n";
    report << "the clean build: exit " << build.run.exit_code << ", stderr " << build.run.err << "\n";
    report << "differences after the last edit:\n";
    for (std::size_t i = 0; i < differences.size() && i < 12; ++i) report << "  " << differences[i] << "\n";
    if (differences.size() > 12) report << "  ... " << differences.size() - 12 << " more\n";
    if (!server_->running()) report << "the server is no longer running: " << server_->state() << "\n";
    report << "the server's last lines:\n" << last_lines(server_->out(), 8) << server_->err();
    return report.str();
  }

  e2e::Scratch scratch_;
  SiteModel model_{scratch_.path_of("live/site"), GetParam()};
  std::unique_ptr<ServeProcess> server_;
  std::unique_ptr<HttpClient> client_;
  std::set<std::string> ever_served_;
  std::vector<std::string> history_;
};

TEST_P(SettledServer, ServesWhatACleanBuildWritesAfterEveryEdit) {
  const std::string start = compare();
  if (!start.empty()) FAIL() << start;
  for (int i = 0, count = edit_count(300); i < count; ++i) {
    history_.push_back(model_.edit());
    const std::string differences = compare();
    if (!differences.empty()) FAIL() << differences;
  }
  EXPECT_EQ(server_->stop(SIGTERM), 0) << server_->describe();
}

// Edits that land while the server is still rebuilding for the ones before: nothing is settled between
// them, so a lost event, a stale read or a rebuild that races the next change shows after the burst.
TEST_P(SettledServer, ServesWhatACleanBuildWritesAfterBurstsOfEdits) {
  for (int burst = 0, count = edit_count(300) / 15; burst < count; ++burst) {
    for (int i = 0; i < 15; ++i) history_.push_back(model_.edit());
    const std::string differences = compare();
    if (!differences.empty()) FAIL() << differences;
  }
  EXPECT_EQ(server_->stop(SIGTERM), 0) << server_->describe();
}

INSTANTIATE_TEST_SUITE_P(Seeds, SettledServer, testing::ValuesIn(seeds()));

}  // namespace
}  // namespace tarnel::serve_test
