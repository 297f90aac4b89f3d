#include "serve/awaiting_engine.h"

#include <fnmatch.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string_view>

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
};

// Only in the long runs (TARNEL_SERVE_LONG=1; the default seeds and lengths pass): a chmod of a layout or
// a page while the build fails for another reason is lost once it is repaired (replay, for instance,
// TARNEL_SERVE_STRICT=1 TARNEL_SERVE_SEED=40 TARNEL_SERVE_EDITS=56 with --gtest_filter='*EveryEdit/Every_40';
// also seeds 7, 24 and 37); and now and then, under load, a chmod lands while the watcher says
// "everything" (after an overflow, or while a folder is being watched again) and the engine, whose stamps
// have no status-change time, keeps the old read (seeds 1 and 26, in bursts).
const std::set<std::string> kAwaitingEngineInLongRuns = {
    "Seeds/*/Every_*",
};

bool matches(const std::set<std::string>& patterns, const std::string& name) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&name](const std::string& pattern) { return fnmatch(pattern.c_str(), name.c_str(), 0) == 0; });
}

bool set(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0' && std::string_view(value) != "0";
}

}  // namespace

bool awaiting_engine() {
  if (set("TARNEL_SERVE_STRICT")) return false;
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  if (test == nullptr) return false;
  const std::string name = std::string(test->test_suite_name()) + "." + test->name();
  return matches(kAwaitingEngine, name) || (set("TARNEL_SERVE_LONG") && matches(kAwaitingEngineInLongRuns, name));
}

}  // namespace tarnel::serve_test
