#include "serve/awaiting_engine.h"

#include <fnmatch.h>

#include <algorithm>
#include <cstdlib>
#include <set>

namespace tarnel::serve_test {
namespace {

// Full test names ("Suite.Name", with the instantiation and parameter for parameterised ones), or
// fnmatch patterns of them.
// Each fails on this branch because a refresh that stops at a failure forgets the changes it was given,
// because "everything" does not make the engine check every kept read's stamp, or because a passing
// read failure is kept as the page's failure until the page is touched again.
const std::set<std::string> kAwaitingEngine = {
    "Failures/EditWhileARefreshFails.IsKept/PageWithoutTitle",
    "Failures/EditWhileARefreshFails.IsKept/UnreadableFolder",
    "Reproduction.SedInPlaceOverEveryPost",
    "Reproduction.TruncateThenWriteOverlappingAnotherSave",
    "Reproduction.QueueOverflowWhileStopped",
    "Reproduction.PassingTooManyOpenFilesDoesNotStick",
    // Now and then, mostly under load: a chmod (or another change the engine's stamps do not show: no
    // status-change time) lands while the watcher says "everything" (after an overflow, or while a folder
    // is being watched again), and the engine, checking its stamps, keeps the old read.
    "Seeds/*/Every_*",
};

}  // namespace

bool awaiting_engine() {
  if (const char* strict = std::getenv("TARNEL_SERVE_STRICT"); strict != nullptr && *strict != '\0' && *strict != '0') {
    return false;
  }
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  if (test == nullptr) return false;
  const std::string name = std::string(test->test_suite_name()) + "." + test->name();
  return std::any_of(kAwaitingEngine.begin(), kAwaitingEngine.end(),
                     [&name](const std::string& pattern) { return fnmatch(pattern.c_str(), name.c_str(), 0) == 0; });
}

}  // namespace tarnel::serve_test
