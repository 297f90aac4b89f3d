// Random edit sequences (see edit_sequence.h), each from its own seed. A failing sequence prints its
// seed; TARNEL_SEED=N replays that one alone.
#include "edit_sequence.h"

#include <gtest/gtest.h>
#include <sys/statfs.h>
#include <linux/magic.h>

#include <cstdlib>

namespace tarnel::site::testing {
namespace {

// A scratch directory, in memory where /dev/shm is a tmpfs.
std::string scratch() {
  struct statfs info {};
  const bool tmpfs = ::statfs("/dev/shm", &info) == 0 && info.f_type == TMPFS_MAGIC;
  std::string pattern = (tmpfs ? std::string("/dev/shm") : std::filesystem::temp_directory_path().string()) +
                        "/tarnel_edits_XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return "";
  return pattern;
}

TEST(EditSequences, EveryRefreshShowsWhatAFreshModelShows) {
  constexpr std::size_t kSteps = 25;
  std::uint64_t first = 1;
  std::uint64_t count = 150;
  if (const char* seed = std::getenv("TARNEL_SEED")) {
    first = std::strtoull(seed, nullptr, 10);
    count = 1;
  }
  for (std::uint64_t seed = first; seed < first + count; ++seed) {
    const std::string root = scratch();
    ASSERT_FALSE(root.empty());
    Choices choices(seed);
    std::string difference;
    {
      EditSequence sequence(root, choices);
      for (std::size_t i = 0; i < kSteps && difference.empty(); ++i) difference = sequence.step();
    }
    std::filesystem::remove_all(root);
    ASSERT_EQ(difference, "") << "seed " << seed << " (replay with TARNEL_SEED=" << seed << ")";
  }
}

}  // namespace
}  // namespace tarnel::site::testing
