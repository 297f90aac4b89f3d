#include "serve/awaiting_engine.h"

#include <cstdlib>
#include <set>

namespace tarnel::serve_test {
namespace {

// Full test names ("Suite.Name", with the instantiation and parameter for parameterised ones).
const std::set<std::string> kAwaitingEngine = {
};

}  // namespace

bool awaiting_engine() {
  if (const char* strict = std::getenv("TARNEL_SERVE_STRICT"); strict != nullptr && *strict != '\0' && *strict != '0') {
    return false;
  }
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  if (test == nullptr) return false;
  return kAwaitingEngine.contains(std::string(test->test_suite_name()) + "." + test->name());
}

}  // namespace tarnel::serve_test
