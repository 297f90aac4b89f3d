/*
 * Feeds bursts of events to a ChangeCollector and checks the single change set that take returns,
 * along with the count and emptiness around it.
 */
#include "tarnel/serve/changes.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tarnel::serve {
namespace {

struct CollectCase {
  const char* name;
  std::vector<std::pair<std::string, Event>> events;
  bool everything;
  bool structure;
  std::vector<std::string> files;
};

TEST(ChangeCollector, PilesUpABurstIntoOneChangeSet) {
  // Writes alone leave `structure` false; creation, removal and status changes set it. An overflow
  // sets `everything` and returns before its path is stored, so "s" is missing from the last case
  // while the earlier "s/a" stays.
  const CollectCase cases[] = {
      {"writes to one file are one change", {{"s/a", Event::Written}, {"s/a", Event::Written}}, false, false, {"s/a"}},
      {"a save through a temporary file and a rename",
       {{"s/.a.swp", Event::Created}, {"s/.a.swp", Event::Written}, {"s/.a.swp", Event::Removed}, {"s/a", Event::Created}},
       false, true, {"s/.a.swp", "s/a"}},
      {"a permission change may hide a file from the walk", {{"s/d", Event::Status}}, false, true, {"s/d"}},
      {"lost events leave nothing known", {{"s/a", Event::Written}, {"s", Event::Overflowed}}, true, false, {"s/a"}},
  };
  for (const auto& c : cases) {
    ChangeCollector collector;
    for (const auto& [path, event] : c.events) collector.add(path, event);
    EXPECT_FALSE(collector.empty()) << c.name;
    // Counts events, not files: two writes to "s/a" count as 2 but give one file.
    EXPECT_EQ(collector.count(), c.events.size()) << c.name;
    auto changes = collector.take();
    // Sorted so the test doesn't depend on the order in which the collector hands out files.
    std::sort(changes.files.begin(), changes.files.end());
    EXPECT_EQ(changes.everything, c.everything) << c.name;
    EXPECT_EQ(changes.structure, c.structure) << c.name;
    EXPECT_EQ(changes.files, c.files) << c.name;
    // Taking the changes resets the collector, ready for the next burst.
    EXPECT_TRUE(collector.empty()) << c.name;
  }
}

}  // namespace
}  // namespace tarnel::serve
