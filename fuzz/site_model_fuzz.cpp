// The site model under edit sequences the fuzzer chooses (see lib/site/tests/edit_sequence.h): the bytes
// pick the edits, how the model is told of them, and which reads fail for a passing reason. After every
// refresh the model must show what a fresh model on the same files shows. The project lives in a scratch
// directory below /dev/shm (a tmpfs on Linux), made for each input and removed after it.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "edit_sequence.h"
#include "support.h"

namespace {

std::string make_scratch() {
  std::string pattern = "/dev/shm/tarnel_fuzz_model_XXXXXX";
  if (::mkdtemp(pattern.data()) != nullptr) return pattern;
  pattern = std::filesystem::temp_directory_path().string() + "/tarnel_fuzz_model_XXXXXX";
  tarnel::fuzz::require(::mkdtemp(pattern.data()) != nullptr, "a scratch directory");
  return pattern;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kMostSteps = 40;
  const std::string root = make_scratch();
  std::string difference;
  {
    tarnel::site::testing::Choices choices(data, size);
    tarnel::site::testing::EditSequence sequence(root, choices);
    for (std::size_t i = 0; i < kMostSteps && !choices.exhausted() && difference.empty(); ++i) {
      difference = sequence.step();
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  tarnel::fuzz::require(difference.empty(), "a refreshed model shows what a fresh one shows", difference);
  return 0;
}
