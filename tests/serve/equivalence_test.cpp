// The preview's one promise: after any edits, once settled, every address serves exactly what a clean
// `tarnel build` of the project as it is now writes, old addresses are gone, and an error shows exactly
// when that build fails, with its text. Seeded random edits of every kind; a failure prints the seed
// and the edits that led to it.
//
// Two sets of edits (site_model.h): Classic, and Every, which adds folders moved out of and into the
// project, files replaced by folders, symbolic links of every kind, the configuration deleted, chmod 000
// (the server, and the build it is compared with, run as nobody when the test runs as root) and faults
// injected into the watcher (a queue overflow; "Too many open files" while it lists a new folder); the
// Polled runs make those edits with the watcher polling (at the system's limit of watches).
//
// TARNEL_SERVE_SEED=N replays one seed, TARNEL_SERVE_EDITS=N sets the number of edits, TARNEL_SERVE_LONG=1
// runs many more seeds and edits, TARNEL_SERVE_VERBOSE=1 prints the edits and the server's output.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>

#include "e2e/harness.h"
#include "serve/http_client.h"
#include "serve/serve_process.h"
#include "serve/served_site.h"
#include "serve/site_model.h"

namespace tarnel::serve_test {
namespace {

bool long_mode() {
  const char* text = std::getenv("TARNEL_SERVE_LONG");
  return text != nullptr && *text != '\0' && *text != '0';
}

struct SeededRun {
  Edits edits;
  std::uint64_t seed;
  bool polled = false;  // the watcher at the system's limit of watches from the start: polling
};

void PrintTo(const SeededRun& run, std::ostream* out) {
  *out << (run.edits == Edits::Classic ? "Classic" : "Every") << " edits, seed " << run.seed
       << (run.polled ? ", polled" : "");
}

std::vector<SeededRun> runs(bool classic = true) {
  std::vector<SeededRun> all;
  if (const char* seed = std::getenv("TARNEL_SERVE_SEED")) {
    const std::uint64_t n = std::strtoull(seed, nullptr, 10);
    if (!classic) return {{Edits::Every, n}};
    return {{Edits::Classic, n}, {Edits::Every, n}};
  }
  for (std::uint64_t seed = 1; classic && seed <= 6; ++seed) all.push_back({Edits::Classic, seed});
  for (std::uint64_t seed = 1, last = long_mode() ? 40 : 6; seed <= last; ++seed) all.push_back({Edits::Every, seed});
  for (std::uint64_t seed = 1, last = long_mode() ? 10 : 3; classic && seed <= last; ++seed) {
    all.push_back({Edits::Every, seed, true});
  }
  return all;
}

std::string run_name(const testing::TestParamInfo<SeededRun>& info) {
  if (info.param.polled) return "Polled_" + std::to_string(info.param.seed);
  return std::string(info.param.edits == Edits::Classic ? "Classic_" : "Every_") + std::to_string(info.param.seed);
}

int edit_count(int otherwise) {
  const char* count = std::getenv("TARNEL_SERVE_EDITS");
  if (count != nullptr) return std::atoi(count);
  return long_mode() ? otherwise * 4 : otherwise;
}

std::string last_lines(const std::string& text, int count) {
  std::size_t at = text.size();
  for (int i = 0; i <= count && at != std::string::npos && at > 0; ++i) at = text.rfind('\n', at - 1);
  return at == std::string::npos ? text : text.substr(at + 1);
}

class SettledServer : public testing::TestWithParam<SeededRun> {
 protected:
  void SetUp() override {
    const bool every = GetParam().edits == Edits::Every;
    std::vector<std::string> launcher;
    if (every) {
      // Permissions bind the server only when it does not run as root: as root, it and the build it is
      // compared with run as nobody, everything the model makes open to them.
      const bool as_root = geteuid() == 0;
      if (as_root && access("/usr/bin/setpriv", X_OK) == 0) {
        ::umask(0);
        chmod(scratch_.path().c_str(), 0777);
        as_user_ = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        launcher = as_user_;
      }
      if (!as_root || !as_user_.empty()) {
        model_.allow_permission_edits();
      } else {
        std::printf("no chmod edits: the test runs as root and /usr/bin/setpriv is missing to run the server as nobody\n");
      }
      model_.inject_faults_through(scratch_.path_of("faults"));
      launcher.insert(launcher.end(), {"/usr/bin/env", "TARNEL_SERVE_TEST_FAULTS=" + scratch_.path_of("faults")});
      if (GetParam().polled) {
        launcher.insert(launcher.end(), {std::string("LD_PRELOAD=") + TARNEL_WATCH_LIMIT_LIBRARY, "TARNEL_TEST_WATCH_LIMIT=0"});
      }
    }
    scratch_.make_directory("live");
    scratch_.make_directory("work");
    if (!as_user_.empty()) {
      chmod(scratch_.path_of("live").c_str(), 0777);
      chmod(scratch_.path_of("work").c_str(), 0777);
    }
    model_.create();
    history_.push_back("create the project");
    server_ = std::make_unique<ServeProcess>(scratch_.path_of("live"), std::vector<std::string>{"site", "--port", "0"},
                                             launcher);
    ASSERT_TRUE(server_->wait_until_listening()) << server_->describe();
    client_ = std::make_unique<HttpClient>(server_->port());
  }

  void TearDown() override {
    if (std::getenv("TARNEL_SERVE_VERBOSE") != nullptr) {
      for (std::size_t i = 0; i < history_.size(); ++i) std::printf("  %zu. %s\n", i, history_[i].c_str());
      std::printf("the server's output:\n%s%s", server_ ? server_->out().c_str() : "", server_ ? server_->err().c_str() : "");
    }
    // Folders made unreadable are given back, so that the scratch directory can be removed.
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(scratch_.path(), ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
      if (!it->is_symlink(ignored)) chmod(it->path().c_str(), 0777);
    }
  }

  /// Empty when the server matches a clean build now, else the whole story of how it came to differ.
  std::string compare() {
    const CleanBuild build = build_copy(scratch_.path_of("live"), "site", scratch_.path_of("work"), as_user_);
    const std::vector<std::string> differences = compare_with_build(*client_, build, ever_served_);
    if (differences.empty() && server_->running()) return "";
    std::ostringstream report;
    report << run_name(testing::TestParamInfo<SeededRun>(GetParam(), 0)) << " (replay: TARNEL_SERVE_SEED=" << GetParam().seed
           << " TARNEL_SERVE_EDITS=" << edits_ << ")\nedits:\n";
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
  SiteModel model_{scratch_.path_of("live/site"), GetParam().seed, GetParam().edits};
  std::vector<std::string> as_user_;  // the launcher that runs as nobody, when the test runs as root
  std::unique_ptr<ServeProcess> server_;
  std::unique_ptr<HttpClient> client_;
  std::set<std::string> ever_served_;
  std::vector<std::string> history_;
  int edits_ = 0;
};

TEST_P(SettledServer, ServesWhatACleanBuildWritesAfterEveryEdit) {
  ASSERT_TRUE(no_difference(compare()));
  for (int i = 0, count = edit_count(300); i < count; ++i) {
    history_.push_back(model_.edit());
    ++edits_;
    ASSERT_TRUE(no_difference(compare()));
  }
  EXPECT_EQ(server_->stop(SIGTERM), 0) << server_->describe();
}

// Edits that land while the server is still rebuilding for the ones before: nothing is settled between
// them, so a lost event, a stale read or a rebuild that races the next change shows after the burst.
TEST_P(SettledServer, ServesWhatACleanBuildWritesAfterBurstsOfEdits) {
  const int size = GetParam().edits == Edits::Classic ? 15 : 20;
  for (int burst = 0, count = edit_count(300) / size; burst < count; ++burst) {
    for (int i = 0; i < size; ++i) {
      history_.push_back(model_.edit());
      ++edits_;
    }
    ASSERT_TRUE(no_difference(compare()));
  }
  EXPECT_EQ(server_->stop(SIGTERM), 0) << server_->describe();
}

INSTANTIATE_TEST_SUITE_P(Seeds, SettledServer, testing::ValuesIn(runs()), run_name);

// A thousand edits without a pause (a checkout, a search and replace over the project), then one settle.
class UnsettledServer : public SettledServer {};

TEST_P(UnsettledServer, ServesWhatACleanBuildWritesAfterAThousandEditsWithoutSettling) {
  ASSERT_TRUE(no_difference(compare()));
  for (int i = 0; i < 1000; ++i) {
    history_.push_back(model_.edit());
    ++edits_;
  }
  ASSERT_TRUE(no_difference(compare()));
  EXPECT_EQ(server_->stop(SIGTERM), 0) << server_->describe();
}

INSTANTIATE_TEST_SUITE_P(Seeds, UnsettledServer, testing::ValuesIn(runs(false)), run_name);

}  // namespace
}  // namespace tarnel::serve_test
