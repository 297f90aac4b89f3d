// The ways issue 25 found the preview stale for good while sync reported no error, each as its own case,
// and the watcher's own recoveries (a folder it could not list, folders made while events were lost).
// After each settle the server must serve exactly what a clean build writes.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "e2e/harness.h"
#include "serve/http_client.h"
#include "serve/serve_process.h"
#include "serve/served_site.h"

namespace tarnel::serve_test {
namespace {

using namespace std::chrono_literals;

const std::vector<std::string> kAsNobody = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};

std::string page(const std::string& title, const std::string& layout = "post", const std::string& body = "") {
  return "\"title\" >~< \"" + title + "\"\n\"layout\" >~< \"" + layout + "\"\n\"description\" >~< \"d\"\n(^-^)\n" +
         (body.empty() ? "Text of " + title + ".\n" : body);
}

// Built by appending: g++ 12 warns wrongly about a short literal + a temporary string.
std::string named(std::string stem, int number) {
  stem += std::to_string(number);
  return stem;
}

void append(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::app | std::ios::binary);
  out << text;
}

// The blog fixture served from "site". As root, the server and the builds it is compared with run as
// nobody with everything open to them, so that permissions bind it (without setpriv they run as root,
// where permissions bind neither, and the cases about them compare two successful builds).
class Reproduction : public testing::Test {
 protected:
  void start(std::vector<std::string> launcher = {}) {
    if (geteuid() == 0 && access(kAsNobody.front().c_str(), X_OK) == 0) {
      ::umask(0);
      as_user_ = kAsNobody;
      launcher.insert(launcher.begin(), as_user_.begin(), as_user_.end());
      for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch_.path())) {
        chmod(entry.path().c_str(), entry.is_directory() ? 0777 : 0666);
      }
      chmod(scratch_.path().c_str(), 0777);
    }
    server_ = std::make_unique<ServeProcess>(scratch_.path(), std::vector<std::string>{"site", "--port", "0"}, launcher);
    ASSERT_TRUE(server_->wait_until_ready()) << server_->describe();
    client_ = std::make_unique<HttpClient>(server_->port());
  }

  std::vector<std::string> with_faults() const {
    return {"/usr/bin/env", "TARNEL_SERVE_TEST_FAULTS=" + scratch_.path_of("faults")};
  }
  void inject(const std::string& line) {
    std::ofstream out(scratch_.path_of("faults"), std::ios::app);
    out << line << "\n";
  }

  /// Empty when the server serves what a clean build writes now; else the differences and its output.
  std::string differences(const std::string& when) {
    const auto found = compare_with_build(*client_, build_copy(scratch_.path(), "site", scratch_.path(), as_user_), served_);
    if (found.empty()) return "";
    std::string report = when + ":\n";
    for (std::size_t i = 0; i < found.size() && i < 10; ++i) report += "  " + found[i] + "\n";
    if (found.size() > 10) report += "  ... " + std::to_string(found.size() - 10) + " more\n";
    return report + "the server's output:\n" + server_->out() + server_->err();
  }

  void TearDown() override {
    if (server_) {
      EXPECT_TRUE(server_->running()) << server_->describe();
    }
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(scratch_.path(), ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
      if (!it->is_symlink(ignored)) chmod(it->path().c_str(), 0777);
    }
  }

  e2e::Scratch scratch_;
  std::vector<std::string> as_user_;
  std::unique_ptr<ServeProcess> server_;
  std::unique_ptr<HttpClient> client_;
  std::set<std::string> served_;
};

// 1. An edit that arrives while a refresh fails is kept: the smallest case (a page of the iterated
// folder loses its title), then the same with the failure in a data file and in the walk (an
// unreadable folder).
struct Breakage {
  const char* name;
  std::function<void(e2e::Scratch&)> apply;
  std::function<void(e2e::Scratch&)> undo;
};

void PrintTo(const Breakage& breakage, std::ostream* out) { *out << breakage.name; }

class EditWhileARefreshFails : public Reproduction, public testing::WithParamInterface<Breakage> {};

TEST_P(EditWhileARefreshFails, IsKept) {
  scratch_.copy_fixture("blog", "site");
  scratch_.write_file("site/posts/a.epellum", page("A"));
  scratch_.write_file("site/posts/b.epellum", page("B"));
  start();
  ASSERT_TRUE(no_difference(differences("at the start")));
  GetParam().apply(scratch_);
  ASSERT_TRUE(no_difference(differences("broken")));
  append(scratch_.path_of("site/posts/b.epellum"), "A line added while the build fails.\n");
  ASSERT_TRUE(no_difference(differences("b edited while broken")));
  GetParam().undo(scratch_);
  ASSERT_TRUE(no_difference(differences("repaired")));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, EditWhileARefreshFails,
    testing::Values(
        Breakage{"PageWithoutTitle",
                 [](e2e::Scratch& s) { s.write_file("site/posts/a.epellum", "\"layout\" >~< \"post\"\n\"description\" >~< \"d\"\n"); },
                 [](e2e::Scratch& s) { s.write_file("site/posts/a.epellum", page("A")); }},
        Breakage{"DataFileWithoutItems",
                 [](e2e::Scratch& s) { s.write_file("site/data/nav.vkd", "\"items\" >~< \n"); },
                 [](e2e::Scratch& s) { s.write_file("site/data/nav.vkd", "\"items\" >~< []\n"); }},
        Breakage{"UnreadableFolder", [](e2e::Scratch& s) { chmod(s.path_of("site/pages").c_str(), 0); },
                 [](e2e::Scratch& s) { chmod(s.path_of("site/pages").c_str(), 0777); }}),
    [](const testing::TestParamInfo<Breakage>& run) { return std::string(run.param.name); });

// 1. `sed -i` over every post: each save writes a temporary file beside the post (a file the iterated
// folder may not hold, so refreshes that meet it fail) and renames it over the post.
TEST_F(Reproduction, SedInPlaceOverEveryPost) {
  scratch_.copy_fixture("blog", "site");
  for (int i = 0; i < 300; ++i) scratch_.write_file(named("site/posts/p", i) + ".epellum", page(named("P", i)));
  start();
  ASSERT_TRUE(no_difference(differences("at the start")));
  for (int i = 0; i < 300; ++i) {
    const std::string post = scratch_.path_of(named("site/posts/p", i) + ".epellum");
    const std::string temporary = scratch_.path_of("site/posts/sed" + std::to_string(100000 + i));
    {
      std::ofstream out(temporary, std::ios::binary);
      out << page(named("P", i) + " edited by sed");
    }
    ASSERT_EQ(rename(temporary.c_str(), post.c_str()), 0);
  }
  ASSERT_TRUE(no_difference(differences("after sed -i over 300 posts")));
}

// 1. A save that truncates and then writes, overlapping another save (through a temporary file).
TEST_F(Reproduction, TruncateThenWriteOverlappingAnotherSave) {
  scratch_.copy_fixture("blog", "site");
  for (int i = 0; i < 20; ++i) {
    scratch_.write_file(named("site/posts/a", i) + ".epellum", page(named("A", i)));
    scratch_.write_file(named("site/posts/b", i) + ".epellum", page(named("B", i)));
  }
  start();
  ASSERT_TRUE(no_difference(differences("at the start")));
  for (int i = 0; i < 20; ++i) {
    const std::string a = scratch_.path_of(named("site/posts/a", i) + ".epellum");
    const int fd = ::open(a.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const std::string temporary = scratch_.path_of("site/posts/.b.swp");
    {
      std::ofstream out(temporary, std::ios::binary);
      out << page(named("B", i) + " saved");
    }
    ASSERT_EQ(rename(temporary.c_str(), scratch_.path_of(named("site/posts/b", i) + ".epellum").c_str()), 0);
    std::this_thread::sleep_for(5ms);
    append(a, page(named("A", i) + " rewritten"));
  }
  ASSERT_TRUE(no_difference(differences("after 20 overlapping saves")));
}

// 2. A queue overflow while the server is stopped: the events of 100 appends are lost.
TEST_F(Reproduction, QueueOverflowWhileStopped) {
  scratch_.copy_fixture("blog", "site");
  for (int i = 0; i < 100; ++i) scratch_.write_file(named("site/posts/p", i) + ".epellum", page(named("P", i)));
  start(with_faults());
  ASSERT_TRUE(no_difference(differences("at the start")));
  inject("overflow 1");
  ASSERT_EQ(kill(server_->pid(), SIGSTOP), 0);
  for (int i = 0; i < 100; ++i) append(scratch_.path_of(named("site/posts/p", i) + ".epellum"), "Appended.\n");
  scratch_.write_file("site/pages/made/deeper/new.epellum", page("Made while stopped", "page"));
  ASSERT_EQ(kill(server_->pid(), SIGCONT), 0);
  ASSERT_TRUE(no_difference(differences("after the overflow")));
  // The folders made meanwhile are watched now.
  append(scratch_.path_of("site/pages/made/deeper/new.epellum"), "Appended later.\n");
  ASSERT_TRUE(no_difference(differences("after an edit in a folder made while events were lost")));
}

// 3. A page or a data file that is a symbolic link to another file of the project.
struct Linked {
  const char* name;
  const char* link;
  const char* target;  // as the link names it
  const char* edited;  // the file edited, relative to the project
};

void PrintTo(const Linked& linked, std::ostream* out) { *out << linked.name; }

class LinkToAProjectFile : public Reproduction, public testing::WithParamInterface<Linked> {};

TEST_P(LinkToAProjectFile, FollowsEditsOfWhatItNames) {
  scratch_.copy_fixture("blog", "site");
  scratch_.write_file("site/pages/a.epellum", page("A", "page"));
  scratch_.write_file("site/shared/nav.vkd", "\"items\" >~< [ | \"name\" >~< \"one\" \"url\" >~< \"/one\" | ]\n");
  std::filesystem::remove(scratch_.path_of("site/data/nav.vkd"));
  scratch_.write_file("site/data/other.vkd", "\"x\" >~< \"y\"\n");
  if (std::string(GetParam().link) != "data/nav.vkd") {
    scratch_.write_file("site/data/nav.vkd", "\"items\" >~< []\n");
  }
  start();
  ASSERT_TRUE(no_difference(differences("at the start")));
  scratch_.make_link(std::string("site/") + GetParam().link, GetParam().target);
  ASSERT_TRUE(no_difference(differences("after the link was made")));
  // Rewritten in place to the same size with its modification time put back (as `touch -r` or a copy
  // keeping times does): only the event for the file tells that the link's bytes changed.
  const std::string edited = scratch_.path_of(std::string("site/") + GetParam().edited);
  struct stat before {};
  ASSERT_EQ(stat(edited.c_str(), &before), 0);
  std::this_thread::sleep_for(20ms);
  if (std::string(GetParam().edited).ends_with(".vkd")) {
    scratch_.write_file(std::string("site/") + GetParam().edited,
                        "\"items\" >~< [ | \"name\" >~< \"two\" \"url\" >~< \"/two\" | ]\n");
  } else {
    scratch_.write_file(std::string("site/") + GetParam().edited, page("Z", "page"));
  }
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, edited.c_str(), times, 0), 0);
  struct stat after {};
  ASSERT_EQ(stat(edited.c_str(), &after), 0);
  ASSERT_EQ(after.st_size, before.st_size);
  ASSERT_TRUE(no_difference(differences("after the edit")));
}

INSTANTIATE_TEST_SUITE_P(Links, LinkToAProjectFile,
                         testing::Values(Linked{"Page", "pages/alias.epellum", "a.epellum", "pages/a.epellum"},
                                         Linked{"DataFile", "data/nav.vkd", "../shared/nav.vkd", "shared/nav.vkd"},
                                         Linked{"Folder", "static/mirror", "../pages", "pages/a.epellum"}),
                         [](const testing::TestParamInfo<Linked>& run) { return std::string(run.param.name); });

// 4. "Too many open files" while connections hold every descriptor does not stick once they are closed.
TEST_F(Reproduction, PassingTooManyOpenFilesDoesNotStick) {
  scratch_.copy_fixture("blog", "site");
  scratch_.write_file("site/pages/a.epellum", page("A", "page"));
  scratch_.write_file("site/pages/b.epellum", page("B", "page"));
  start({"/usr/bin/prlimit", "--nofile=64"});
  ASSERT_TRUE(no_difference(differences("at the start")));
  {
    std::vector<std::unique_ptr<RawSocket>> connections;
    for (int i = 0; i < 100; ++i) connections.push_back(std::make_unique<RawSocket>(server_->port()));
    std::this_thread::sleep_for(200ms);
    append(scratch_.path_of("site/pages/a.epellum"), "Appended while out of descriptors.\n");
    std::this_thread::sleep_for(500ms);  // the refresh runs (and fails) meanwhile
  }
  // The server tries again by itself, without a request: a rebuild follows the failed one.
  const auto retried = [this] {
    const std::string out = server_->out();
    const std::size_t failed = out.rfind("Rebuild failed");
    return failed != std::string::npos && out.find("Rebuilt after", failed) != std::string::npos;
  };
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!retried() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(retried()) << server_->describe();
  ASSERT_TRUE(no_difference(differences("after the connections closed")));
  append(scratch_.path_of("site/pages/b.epellum"), "Another page edited.\n");
  ASSERT_TRUE(no_difference(differences("after an edit of another page")));
}

// 5. Polling (at the watch limit) sees a rewrite of the same size whose modification time is set back.
TEST_F(Reproduction, PollingSeesASameSizeRewriteWithItsTimeSetBack) {
  scratch_.copy_fixture("blog", "site");
  scratch_.write_file("site/pages/a.epellum", page("A", "page", "Before.\n"));
  start({"/usr/bin/env", std::string("LD_PRELOAD=") + TARNEL_WATCH_LIMIT_LIBRARY, "TARNEL_TEST_WATCH_LIMIT=2"});
  ASSERT_NE(server_->err().find("by polling"), std::string::npos) << server_->describe();
  ASSERT_TRUE(no_difference(differences("at the start")));
  const std::string path = scratch_.path_of("site/pages/a.epellum");
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  std::this_thread::sleep_for(20ms);
  scratch_.write_file("site/pages/a.epellum", page("A", "page", "Later!!\n"));
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  ASSERT_TRUE(no_difference(differences("after the rewrite")));
}

// The watcher could not list a new folder ("Too many open files"): once it can, the folder is watched.
TEST_F(Reproduction, AFolderTheWatcherCouldNotListIsWatchedOnceItCan) {
  scratch_.copy_fixture("blog", "site");
  start(with_faults());
  ASSERT_TRUE(no_difference(differences("at the start")));
  inject("emfile 1");
  scratch_.write_file("site/pages/new/deeper/p.epellum", page("P", "page"));
  ASSERT_TRUE(no_difference(differences("after the folder was made")));
  std::this_thread::sleep_for(600ms);  // the watcher tries again meanwhile
  ASSERT_TRUE(no_difference(differences("a moment later")));
  append(scratch_.path_of("site/pages/new/deeper/p.epellum"), "Appended once watched.\n");
  scratch_.write_file("site/pages/new/deeper/q.epellum", page("Q", "page"));
  ASSERT_TRUE(no_difference(differences("after edits in the folder")));
}

// Permissions taken from a page, a layout and a data file (chmod 000) and given back: each is the
// build's error while it lasts, also while the watcher has a folder it could not list.
TEST_F(Reproduction, PermissionsTakenAndGivenBack) {
  scratch_.copy_fixture("blog", "site");
  start(with_faults());
  ASSERT_TRUE(no_difference(differences("at the start")));
  for (const char* file : {"site/pages/about.epellum", "site/layouts/post.layout", "site/data/nav.vkd"}) {
    chmod(scratch_.path_of(file).c_str(), 0);
    ASSERT_TRUE(no_difference(differences(std::string(file) + " unreadable")));
    chmod(scratch_.path_of(file).c_str(), 0666);
    ASSERT_TRUE(no_difference(differences(std::string(file) + " readable again")));
  }
  inject("emfile 1");
  scratch_.write_file("site/pages/new/deeper/p.epellum", page("P", "page"));
  chmod(scratch_.path_of("site/pages/about.epellum").c_str(), 0);
  ASSERT_TRUE(no_difference(differences("a page unreadable while a folder is not watched")));
  chmod(scratch_.path_of("site/pages/about.epellum").c_str(), 0666);
  ASSERT_TRUE(no_difference(differences("readable again")));
}

// The watcher's faults while a long refresh runs (2,000 posts rendered again for a layout edit): a queue
// overflow that loses the events of folders made meanwhile, then "Too many open files" as it lists a
// folder made meanwhile; the folders are watched afterwards. (Edits of files kept from before whose
// events were lost: QueueOverflowWhileStopped.)
TEST_F(Reproduction, FaultsInTheMiddleOfARefresh) {
  scratch_.copy_fixture("blog", "site");
  for (int i = 0; i < 2000; ++i) scratch_.write_file(named("site/posts/p", i) + ".epellum", page(named("P", i)));
  start(with_faults());
  ASSERT_TRUE(no_difference(differences("at the start")));
  append(scratch_.path_of("site/layouts/post.layout"), "<!-- edited -->\n");
  std::this_thread::sleep_for(30ms);  // the refresh is under way
  inject("overflow 1");
  scratch_.write_file("site/pages/made/deeper/a.epellum", page("Made", "page"));
  std::this_thread::sleep_for(30ms);
  inject("emfile 1");
  scratch_.write_file("site/pages/other/deeper/b.epellum", page("Other", "page"));
  ASSERT_TRUE(no_difference(differences("after the faults")));
  append(scratch_.path_of("site/pages/made/deeper/a.epellum"), "Edited later.\n");
  append(scratch_.path_of("site/pages/other/deeper/b.epellum"), "Edited later.\n");
  ASSERT_TRUE(no_difference(differences("after edits in the folders made meanwhile")));
}

// What a link names outside the project, where it cannot be watched, is polled: a page and a copied
// folder of files.
TEST_F(Reproduction, WhatALinkNamesOutsideIsPolledWhereItCannotBeWatched) {
  e2e::Scratch elsewhere;
  chmod(elsewhere.path().c_str(), 0777);
  elsewhere.write_file("far.epellum", page("Far", "page"));
  elsewhere.write_file("assets/deeper/x.txt", "x\n");
  chmod(elsewhere.path_of("assets").c_str(), 0777);
  chmod(elsewhere.path_of("assets/deeper").c_str(), 0777);
  scratch_.copy_fixture("blog", "site");
  scratch_.make_link("site/pages/far.epellum", elsewhere.path_of("far.epellum"));
  scratch_.make_link("site/static/outer", elsewhere.path_of("assets"));
  start({"/usr/bin/env", std::string("LD_PRELOAD=") + TARNEL_WATCH_LIMIT_LIBRARY,
         "TARNEL_TEST_WATCH_REFUSED=" + elsewhere.path()});
  ASSERT_TRUE(no_difference(differences("at the start")));
  append(elsewhere.path_of("far.epellum"), "Edited far away.\n");
  ASSERT_TRUE(no_difference(differences("after the page outside was edited")));
  elsewhere.write_file("assets/deeper/y.txt", "y\n");
  append(elsewhere.path_of("assets/deeper/x.txt"), "more\n");
  ASSERT_TRUE(no_difference(differences("after the copied files outside were edited")));
  std::this_thread::sleep_for(700ms);  // by the timer too, without a settle
  append(elsewhere.path_of("far.epellum"), "Edited again.\n");
  std::this_thread::sleep_for(700ms);
  const Response shown = client_->get("/pages/far/");
  EXPECT_NE(shown.body.find("Edited again."), std::string::npos) << shown.body;
  ASSERT_TRUE(no_difference(differences("a while later")));
}

// 1. again, with permissions: a layout made unreadable while the build fails for another reason (the data
// folder empty), and a failing page made unreadable.
TEST_F(Reproduction, PermissionsTakenWhileTheBuildFails) {
  scratch_.copy_fixture("blog", "site");
  start();
  ASSERT_TRUE(no_difference(differences("at the start")));
  std::filesystem::remove_all(scratch_.path_of("site/data"));
  scratch_.make_directory("site/data");
  ASSERT_TRUE(no_difference(differences("the data folder made again empty")));
  std::filesystem::remove(scratch_.path_of("site/pages/about.epellum"));
  ASSERT_TRUE(no_difference(differences("a page removed meanwhile")));
  chmod(scratch_.path_of("site/layouts/post.layout").c_str(), 0);
  ASSERT_TRUE(no_difference(differences("the layout unreadable while the build fails")));
  scratch_.write_file("site/data/nav.vkd", "\"items\" >~< []\n");
  ASSERT_TRUE(no_difference(differences("the data file back, the layout still unreadable")));
  chmod(scratch_.path_of("site/layouts/post.layout").c_str(), 0666);
  ASSERT_TRUE(no_difference(differences("the layout readable again")));

  scratch_.write_file("site/pages/about.epellum",
                      "\"title\" >~< \"X\"\n\"layout\" >~< \"page\"\n\"description\" >~< \"d\"\nstray text\n");
  ASSERT_TRUE(no_difference(differences("a page that does not parse")));
  chmod(scratch_.path_of("site/pages/about.epellum").c_str(), 0);
  ASSERT_TRUE(no_difference(differences("the failing page unreadable")));
}

}  // namespace
}  // namespace tarnel::serve_test
