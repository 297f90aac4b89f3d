#include "tarnel/watch/watcher.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tarnel::watch {
namespace {

namespace stdfs = std::filesystem;

// A watcher on a scratch project, with the test hook's file beside it; what it gathered is taken after
// a drain (the events of completed writes are queued by then).
class WatcherTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (stdfs::temp_directory_path() / "tarnel_watcher_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    scratch_ = pattern;
    root_ = scratch_ + "/site";
    stdfs::create_directories(root_ + "/pages");
    write("pages/a.epellum", "a");
    ::setenv("TARNEL_SERVE_TEST_FAULTS", (scratch_ + "/faults").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("TARNEL_SERVE_TEST_FAULTS");
    watcher_.reset();
    stdfs::remove_all(scratch_);
  }

  void start() {
    watcher_ = std::make_unique<Watcher>(io_, root_, [this] { ++notified_; });
    ASSERT_EQ(watcher_->start(), "");
  }
  void write(const std::string& relative, const std::string& text, std::ios::openmode mode = std::ios::trunc) {
    stdfs::create_directories(stdfs::path(root_ + "/" + relative).parent_path());
    std::ofstream out(root_ + "/" + relative, std::ios::binary | std::ios::out | mode);
    out << text;
  }
  void inject(const std::string& line) {
    std::ofstream out(scratch_ + "/faults", std::ios::app);
    out << line << "\n";
  }
  site::ChangeSet take() {
    watcher_->drain();
    return watcher_->changes().take();
  }
  static bool has(const site::ChangeSet& changes, const std::string& path) {
    return std::find(changes.files.begin(), changes.files.end(), path) != changes.files.end();
  }

  boost::asio::io_context io_;
  std::string scratch_;
  std::string root_;
  std::unique_ptr<Watcher> watcher_;
  int notified_ = 0;
};

TEST_F(WatcherTest, AfterAnOverflowEverythingIsVerifiedAndFoldersMadeMeanwhileAreWatched) {
  start();
  inject("overflow 1");
  write("pages/a.epellum", "lost", std::ios::app);
  write("made/deeper/p.epellum", "p");
  const auto lost = take();
  EXPECT_TRUE(lost.everything);
  EXPECT_FALSE(has(lost, root_ + "/pages/a.epellum")) << "the events queued were to be lost";

  write("made/deeper/p.epellum", "edited", std::ios::app);
  const auto after = take();
  EXPECT_FALSE(after.everything);
  EXPECT_TRUE(has(after, root_ + "/made/deeper/p.epellum"));
  // The same number again is not a new fault.
  write("pages/a.epellum", "seen", std::ios::app);
  const auto again = take();
  EXPECT_FALSE(again.everything);
  EXPECT_TRUE(has(again, root_ + "/pages/a.epellum"));
}

// A folder it could not list ("Too many open files") is tried again at the next drain and by a timer;
// until it is watched, the changes say everything.
TEST_F(WatcherTest, AFolderItCouldNotListIsWatchedOnceItCanBe) {
  start();
  inject("emfile 1");
  write("made/deeper/p.epellum", "p");
  EXPECT_TRUE(take().everything);
  write("made/deeper/q.epellum", "q");
  const auto at_next_drain = take();
  EXPECT_TRUE(at_next_drain.everything) << "what happened before it was watched is not known";
  write("made/deeper/r.epellum", "r");
  const auto watched = take();
  EXPECT_FALSE(watched.everything);
  EXPECT_TRUE(has(watched, root_ + "/made/deeper/r.epellum"));

  // Without a drain, the events are read on the loop and the timer tries again.
  inject("emfile 2");
  write("other/deeper/p.epellum", "p");
  io_.run_for(std::chrono::milliseconds(600));
  EXPECT_GE(notified_, 1);
  EXPECT_TRUE(watcher_->changes().take().everything);
  write("other/deeper/q.epellum", "q");
  const auto later = take();
  EXPECT_FALSE(later.everything);
  EXPECT_TRUE(has(later, root_ + "/other/deeper/q.epellum"));
}

// The first build's walk tells the watcher of each folder; one whose folder it could not list (out of
// descriptors, say) is never told of, and is watched once the refresh is over.
TEST_F(WatcherTest, FoldersTheCallersWalkDidNotTellOfAreWatchedAfterIt) {
  write("pages/sub/deeper/x.epellum", "x");
  write("docs/y.epellum", "y");
  watcher_ = std::make_unique<Watcher>(io_, root_, [this] { ++notified_; });
  ASSERT_EQ(watcher_->start(true), "");
  watcher_->walked(root_, false);
  watcher_->walked(root_ + "/pages", false);  // its listing failed: pages/sub is not told of
  watcher_->walked(root_ + "/docs", false);
  write("pages/sub/deeper/x.epellum", "during the walk", std::ios::app);
  watcher_->watch_outside({});
  EXPECT_TRUE(take().everything) << "what happened there before it was watched is not known";
  write("pages/sub/deeper/x.epellum", "after", std::ios::app);
  write("pages/sub/z.epellum", "z");
  const auto after = take();
  EXPECT_TRUE(has(after, root_ + "/pages/sub/deeper/x.epellum"));
  EXPECT_TRUE(has(after, root_ + "/pages/sub/z.epellum"));
  EXPECT_FALSE(after.everything);
}

// A walk that told of every folder leaves nothing to verify.
TEST_F(WatcherTest, AFullWalkOfTheCallerLeavesNothingUnknown) {
  write("pages/sub/deeper/x.epellum", "x");
  watcher_ = std::make_unique<Watcher>(io_, root_, [this] { ++notified_; });
  ASSERT_EQ(watcher_->start(true), "");
  for (const char* folder : {"", "/pages", "/pages/sub", "/pages/sub/deeper"}) watcher_->walked(root_ + folder, false);
  watcher_->watch_outside({});
  EXPECT_FALSE(take().everything);
}

TEST_F(WatcherTest, AChangeToWhatALinkInsideNamesIsReportedUnderTheLinkToo) {
  write("docs/x.epellum", "x");
  stdfs::create_symlink("a.epellum", root_ + "/pages/alias.epellum");
  stdfs::create_symlink("../docs", root_ + "/pages/mirror");
  start();
  write("pages/a.epellum", "edited", std::ios::app);
  write("docs/x.epellum", "edited", std::ios::app);
  const auto edited = take();
  EXPECT_TRUE(has(edited, root_ + "/pages/a.epellum"));
  EXPECT_TRUE(has(edited, root_ + "/pages/alias.epellum"));
  EXPECT_TRUE(has(edited, root_ + "/docs/x.epellum"));
  EXPECT_TRUE(has(edited, root_ + "/pages/mirror/x.epellum"));

  // Pointed elsewhere: the link changed, and edits of its old target are no longer its own.
  stdfs::remove(root_ + "/pages/alias.epellum");
  stdfs::create_symlink("../docs/x.epellum", root_ + "/pages/alias.epellum");
  EXPECT_TRUE(has(take(), root_ + "/pages/alias.epellum"));
  write("pages/a.epellum", "again", std::ios::app);
  EXPECT_FALSE(has(take(), root_ + "/pages/alias.epellum"));
  write("docs/x.epellum", "again", std::ios::app);
  EXPECT_TRUE(has(take(), root_ + "/pages/alias.epellum"));
}

}  // namespace
}  // namespace tarnel::watch
