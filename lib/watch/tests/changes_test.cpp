/*
 * Runs bursts of events through a fresh ChangeCollector, one table case at a time, and checks the
 * flags and path lists of the single change set taken from it.
 */
#include "tarnel/watch/changes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

namespace tarnel::watch {
namespace {

struct CollectCase {
  const char* name;
  std::vector<std::tuple<std::string, Event, bool>> events;  // path, event, about a directory
  // One Overflowed event is enough to expect true; s/a from the earlier write still stays in
  // files.
  bool everything;
  // Expected only for events about directories: Status on s/d sets it, Status on the plain file
  // s/a does not.
  bool structure;
  std::vector<std::string> files;
  // A plain write adds nothing here, while a created file or a status change is listed both here
  // and in files.
  std::vector<std::string> entries;
};

TEST(ChangeCollector, PilesUpABurstIntoOneChangeSet) {
  const CollectCase cases[] = {
      {"writes to one file are one change", {{"s/a", Event::Written, false}, {"s/a", Event::Written, false}}, false,
       false, {"s/a"}, {}},
      {"a save through a temporary file and a rename leaves the directories to the model",
       {{"s/.a.swp", Event::Created, false},
        {"s/.a.swp", Event::Written, false},
        {"s/.a.swp", Event::Removed, false},
        {"s/a", Event::Created, false}},
       false, false, {"s/.a.swp", "s/a"}, {"s/.a.swp", "s/a"}},
      {"a file's permissions are the model's to judge", {{"s/a", Event::Status, false}}, false, false, {"s/a"},
       {"s/a"}},
      {"a directory that comes, goes or changes permissions redoes the walks",
       {{"s/d", Event::Status, true}, {"s/e", Event::Created, true}}, false, true, {"s/d", "s/e"}, {"s/d", "s/e"}},
      {"lost events leave nothing known", {{"s/a", Event::Written, false}, {"s", Event::Overflowed, false}}, true,
       false, {"s/a"}, {}},
  };
  for (const auto& c : cases) {
    ChangeCollector collector;
    for (const auto& [path, event, directory] : c.events) collector.add(path, event, directory);
    EXPECT_FALSE(collector.empty()) << c.name;
    // Counts every add, not distinct paths: two writes to s/a give 2, though files holds it once.
    EXPECT_EQ(collector.count(), c.events.size()) << c.name;
    auto changes = collector.take();
    // Sorted because the expected lists are; a path listed twice would still fail.
    std::sort(changes.files.begin(), changes.files.end());
    std::sort(changes.entries.begin(), changes.entries.end());
    EXPECT_EQ(changes.everything, c.everything) << c.name;
    EXPECT_EQ(changes.structure, c.structure) << c.name;
    EXPECT_EQ(changes.files, c.files) << c.name;
    EXPECT_EQ(changes.entries, c.entries) << c.name;
    EXPECT_TRUE(collector.empty()) << c.name;
  }
}

}  // namespace
}  // namespace tarnel::watch
