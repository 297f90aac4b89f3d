// The site model under edit sequences the fuzzer chooses (see lib/site/tests/edit_sequence.h): the bytes
// pick the edits, how the model is told of them, and which reads and listings fail for a passing reason.
// After every refresh the model must show what a fresh model on the same files shows. The project lives
// in a tree of files in memory, made anew for each input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "edit_sequence.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kMostSteps = 40;
  std::string difference;
  tarnel::site::testing::Choices choices(data, size);
  tarnel::site::testing::MemoryProject project;
  tarnel::site::testing::EditSequence sequence(project, choices);
  for (std::size_t i = 0; i < kMostSteps && !choices.exhausted() && difference.empty(); ++i) {
    difference = sequence.step();
  }
  tarnel::fuzz::require(difference.empty(), "a refreshed model shows what a fresh one shows", difference);
  return 0;
}
