// Random edit sequences (see edit_sequence.h), each from its own seed: every kind of edit on a project in
// memory, and on the disk the kinds whose stamps and links only the disk can show. A failing sequence
// prints its seed; TARNEL_SEED=N replays that one alone, TARNEL_SEQUENCES=N runs N of each kind.
#include "edit_sequence.h"

#include <gtest/gtest.h>
#include <sys/statfs.h>
#include <linux/magic.h>

#include <cstdlib>
#include <functional>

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

// Runs the sequences from `count` seeds (one, when TARNEL_SEED names it) and fails at the first difference.
void run_sequences(std::uint64_t count, const std::function<std::string(std::uint64_t seed)>& run) {
  constexpr std::uint64_t kFirst = 1;
  std::uint64_t first = kFirst;
  if (const char* more = std::getenv("TARNEL_SEQUENCES")) count = std::strtoull(more, nullptr, 10);
  if (const char* seed = std::getenv("TARNEL_SEED")) {
    first = std::strtoull(seed, nullptr, 10);
    count = 1;
  }
  for (std::uint64_t seed = first; seed < first + count; ++seed) {
    ASSERT_EQ(run(seed), "") << "seed " << seed << " (replay with TARNEL_SEED=" << seed << ")";
  }
}

constexpr std::size_t kSteps = 25;

std::string run_steps(ProjectFiles& project, std::uint64_t seed) {
  Choices choices(seed);
  EditSequence sequence(project, choices);
  std::string difference;
  for (std::size_t i = 0; i < kSteps && difference.empty(); ++i) difference = sequence.step();
  return difference;
}

TEST(EditSequences, InMemoryEveryRefreshShowsWhatAFreshModelShows) {
  run_sequences(3000, [](std::uint64_t seed) {
    MemoryProject project;
    return run_steps(project, seed);
  });
}

TEST(EditSequences, OnDiskEveryRefreshShowsWhatAFreshModelShows) {
  run_sequences(60, [](std::uint64_t seed) {
    const std::string root = scratch();
    if (root.empty()) return std::string("no scratch directory");
    std::string difference;
    {
      DiskProject project(root);
      difference = run_steps(project, seed);
    }
    std::filesystem::remove_all(root);
    return difference;
  });
}

}  // namespace
}  // namespace tarnel::site::testing
