// The table of inputs: one id per file whatever way its path is written, ids kept while held and given
// again only once free, and revisions that move exactly when what the file holds may have changed.
#include "inputs.h"

#include <gtest/gtest.h>

#include <set>

#include "memory_files.h"

namespace tarnel::site {
namespace {

TEST(Inputs, OneIdPerFileHoweverItsPathIsWritten) {
  Inputs inputs;
  const InputId id = inputs.acquire("/site/posts/a.epellum");
  for (const char* spelling : {"/site/posts/a.epellum", "/site/./posts//a.epellum", "/site/posts/a.epellum/"}) {
    SCOPED_TRACE(spelling);
    EXPECT_EQ(inputs.find(spelling), id);
    EXPECT_EQ(inputs.acquire(spelling), id);
  }
  EXPECT_EQ(inputs.path(id), "/site/posts/a.epellum");
  EXPECT_NE(inputs.acquire("/site/posts/b.epellum"), id);
  EXPECT_EQ(inputs.find("/site/posts/c.epellum"), std::nullopt);
  EXPECT_EQ(inputs.size(), 2u);
}

TEST(Inputs, AnIdStaysWhileHeldAndIsReusedOnlyOnceFree) {
  Inputs inputs;
  const InputId a = inputs.acquire("site/a.epellum");
  EXPECT_EQ(inputs.acquire("site/./a.epellum"), a);  // a second holder
  const InputId b = inputs.acquire("site/b.epellum");
  inputs.release(a);
  EXPECT_EQ(inputs.find("site/a.epellum"), a);  // still held once
  inputs.release(a);
  EXPECT_EQ(inputs.find("site/a.epellum"), std::nullopt);
  EXPECT_EQ(inputs.find("site/b.epellum"), b);
  const InputId c = inputs.acquire("site/c.epellum");
  EXPECT_EQ(c, a);  // the free id, not a new one
  EXPECT_EQ(inputs.path(c), "site/c.epellum");
  EXPECT_EQ(inputs.find("site/c.epellum"), c);
}

TEST(Inputs, TheTableStaysAsLargeAsTheProjectOverCreateAndDeleteCycles) {
  Inputs inputs;
  const InputId kept = inputs.acquire("site/index.epellum");
  for (int i = 0; i < 1000; ++i) {
    // Long names, beyond what a string holds in itself, and short ones.
    const InputId id = inputs.acquire("site/posts/" + std::string(i % 2 ? 60 : 1, 'x') + std::to_string(i));
    inputs.release(id);
  }
  EXPECT_EQ(inputs.size(), 1u);
  EXPECT_LE(inputs.capacity(), 2u);
  EXPECT_EQ(inputs.path(kept), "site/index.epellum");
}

TEST(Inputs, EveryPathIsFoundByItsOwnIdWhileOthersComeAndGo) {
  // Enough inputs that their places collide, and names growing longer from round to round (of many
  // lengths in each), so that a freed id's room is sometimes enough for the next path and mostly not, and
  // the freed path bytes are written anew more than once.
  Inputs inputs;
  const auto name = [](int i) {
    return "site/posts/" + std::string(static_cast<std::size_t>(i % 37 + i / 10000 * 24), 'p') + std::to_string(i);
  };
  std::vector<std::pair<std::string, InputId>> live;
  for (int i = 0; i < 3000; ++i) live.emplace_back(name(i), inputs.acquire(name(i)));
  for (int round = 0; round < 6; ++round) {
    std::vector<std::pair<std::string, InputId>> kept;
    for (std::size_t i = 0; i < live.size(); ++i) {
      if ((i + static_cast<std::size_t>(round)) % 3 == 0) {
        EXPECT_TRUE(inputs.release(live[i].second));
        EXPECT_EQ(inputs.find(live[i].first), std::nullopt) << live[i].first;
      } else {
        kept.push_back(live[i]);
      }
    }
    for (int i = 0; i < 1000; ++i) {
      const std::string path = name(10000 * (round + 1) + i);
      kept.emplace_back(path, inputs.acquire(path));
    }
    live = std::move(kept);
    ASSERT_EQ(inputs.size(), live.size());
    for (const auto& [path, id] : live) {
      EXPECT_EQ(inputs.find(path), id) << path;
      EXPECT_EQ(inputs.path(id), path);
    }
  }
  EXPECT_LE(inputs.capacity(), 3000u);
}

TEST(Inputs, AStampIsGivenBackAsItWasSeen) {
  // Times before 1970 and at the last nanosecond of a second, a link's part and a buffer's revision.
  FileStamp stamp;
  stamp.file.device = 7;
  stamp.file.inode = 1234567;
  stamp.file.mode = 0100644;
  stamp.file.size = 99;
  stamp.file.modified = {-5, 999'999'999};
  stamp.file.changed = {1'700'000'000, 1};
  stamp.link_inode = 42;
  stamp.link_changed_ns = -3;
  stamp.buffer = 8;
  Inputs inputs;
  const InputId id = inputs.acquire("/site/a.epellum");
  const Revision first = inputs.saw(id, stamp, 1);
  EXPECT_EQ(inputs.stamp(id), stamp);
  FileStamp other_mode = stamp;
  other_mode.file.mode = 0100600;
  EXPECT_NE(inputs.saw(id, other_mode, 2), first);
  EXPECT_EQ(inputs.stamp(id), other_mode);
  inputs.saw(id, std::nullopt, 3);
  EXPECT_EQ(inputs.stamp(id), std::nullopt);
}

TEST(Inputs, ARevisionMovesWhenTheStampChangesOrTheFileIsNamed) {
  testing::MemoryFiles files;
  ASSERT_EQ(files.make_directories("/site"), 0);
  ASSERT_EQ(files.write("/site/a.epellum", "one"), 0);
  Inputs inputs;
  const InputId id = inputs.acquire("/site/a.epellum");
  const std::string path = "/site/a.epellum";
  std::uint64_t refresh = 1;
  const Revision first = inputs.check(id, path, files, refresh);
  EXPECT_EQ(inputs.stamp(id), files.stamp(path));

  struct Case {
    const char* name;
    std::function<void()> edit;
    bool moves;
  };
  const Case cases[] = {
      {"nothing", [] {}, false},
      {"a write of the same size", [&] { ASSERT_EQ(files.write(path, "two"), 0); }, true},
      {"its modification time set back",
       [&] { ASSERT_EQ(files.set_modified(path, std::timespec{1, 0}), 0); }, true},
      {"a file renamed over it",
       [&] {
         ASSERT_EQ(files.write("/site/tmp", "two"), 0);
         ASSERT_EQ(files.rename("/site/tmp", path), 0);
       },
       true},
      {"removed", [&] { ASSERT_EQ(files.remove(path), 0); }, true},
      {"still gone", [] {}, false},
      {"back", [&] { ASSERT_EQ(files.write(path, "one"), 0); }, true},
  };
  Revision last = first;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.edit();
    const Revision now = inputs.check(id, path, files, ++refresh);
    EXPECT_EQ(now != last, c.moves);
    EXPECT_EQ(inputs.stamp(id), files.stamp(path));
    last = now;
  }

  // Named by a notice: the revision moves with the stamp unchanged, and the stamp is looked at again in
  // the same refresh.
  inputs.touch(id);
  const Revision named = inputs.check(id, path, files, refresh);
  EXPECT_NE(named, last);
  EXPECT_EQ(inputs.check(id, path, files, refresh), named);
}

TEST(Inputs, AStampIsLookedAtOncePerRefresh) {
  testing::MemoryFiles files;
  ASSERT_EQ(files.make_directories("/site"), 0);
  ASSERT_EQ(files.write("/site/a.epellum", "one"), 0);
  Inputs inputs;
  const InputId id = inputs.acquire("/site/a.epellum");
  const Revision seen = inputs.saw(id, files.stamp("/site/a.epellum"), 1);
  ASSERT_EQ(files.write("/site/a.epellum", "longer"), 0);
  EXPECT_EQ(inputs.check(id, "/site/a.epellum", files, 1), seen);  // seen in this refresh already
  EXPECT_NE(inputs.check(id, "/site/a.epellum", files, 2), seen);
}

TEST(Inputs, ARevisionIsNeverThatOfAnEarlierInputWithTheSameId) {
  Inputs inputs;
  std::set<Revision> revisions;
  for (int i = 0; i < 3; ++i) {
    const InputId id = inputs.acquire("site/" + std::to_string(i));
    EXPECT_TRUE(revisions.insert(inputs.saw(id, std::nullopt, 1)).second);
    inputs.release(id);
  }
}

}  // namespace
}  // namespace tarnel::site
