// tarnel-serve under load and abuse: clients that never finish a request, hundreds of event-stream
// listeners, clients that vanish mid-answer, huge files, and projects that break underneath it. It must
// keep answering everyone else and keep serving what a clean build writes.

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <thread>

#include "e2e/harness.h"
#include "serve/http_client.h"
#include "serve/json_reply.h"
#include "serve/serve_process.h"
#include "serve/served_project.h"
#include "serve/served_site.h"

namespace tarnel::serve_test {
namespace {

using namespace std::chrono_literals;

const std::vector<std::string> kExact;  // no difference from a clean build

// The launcher that makes the server fall back to polling at once (two watches, then the limit).
const std::vector<std::string> kPolling = {"/usr/bin/env", std::string("LD_PRELOAD=") + TARNEL_WATCH_LIMIT_LIBRARY,
                                           "TARNEL_TEST_WATCH_LIMIT=2"};

int open_descriptors(int pid) {
  int count = 0;
  if (DIR* handle = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str())) {
    while (readdir(handle) != nullptr) ++count;
    closedir(handle);
  }
  return count - 2;
}

/// A full request on a fresh connection, answered within `limit`: the status, 0 when none came.
int answered_status(int port, const std::string& target, std::chrono::milliseconds limit) {
  RawSocket socket(port);
  socket.send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  return raw_status(socket.read_until("\r\n\r\n", limit));
}

class BusyServer : public ServedProject {
 protected:
  void SetUp() override {
    scratch_.copy_fixture("blog", "site");
    start();
  }
};

TEST_F(BusyServer, ClientsThatNeverFinishARequestDoNotStopOthers) {
  std::vector<std::unique_ptr<RawSocket>> slow;
  for (int i = 0; i < 60; ++i) {
    slow.push_back(std::make_unique<RawSocket>(server_->port()));
    if (i % 3 == 0) slow.back()->send("GET /pages/about HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
    if (i % 3 == 1) slow.back()->send("GE");
  }
  for (int round = 0; round < 5; ++round) {
    EXPECT_EQ(answered_status(server_->port(), "/pages/about", 5s), 200);
    for (int i = 0; i < 60; i += 3) slow[static_cast<std::size_t>(i)]->send("a");  // a trickle, never the end
  }
  scratch_.write_file("site/pages/about.epellum", "\"title\" >~< \"New\"\n\"layout\" >~< \"page\"\n\"description\" >~< \"d\"\n");
  EXPECT_EQ(differences(), kExact);
}

TEST_F(BusyServer, ThreeHundredEventStreamListenersAndEveryoneIsStillAnswered) {
  const int before = open_descriptors(server_->pid());
  std::vector<std::unique_ptr<RawSocket>> listeners;
  for (int i = 0; i < 300; ++i) {
    listeners.push_back(std::make_unique<RawSocket>(server_->port()));
    ASSERT_TRUE(listeners.back()->connected()) << i;
    listeners.back()->send("GET /__tarnel/events HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n\r\n");
  }
  int streams = 0;
  for (auto& listener : listeners) {
    const std::string head = listener->read_until("\r\n\r\n", 10s);
    streams += raw_status(head) == 200 && head.find("text/event-stream") != std::string::npos;
  }
  EXPECT_EQ(streams, 300);
  EXPECT_EQ(answered_status(server_->port(), "/", 5s), 200);
  // A change while they all listen, then they all leave, half of them abruptly.
  scratch_.write_file("site/posts/third.epellum", "\"title\" >~< \"Third\"\n\"layout\" >~< \"post\"\n\"description\" >~< \"3\"\n");
  EXPECT_EQ(differences(), kExact);
  for (std::size_t i = 0; i < listeners.size(); ++i) {
    if (i % 2) listeners[i]->reset();
  }
  listeners.clear();
  EXPECT_EQ(answered_status(server_->port(), "/", 5s), 200);
  // The server lets go of the closed connections (it notices at the latest when it next writes to them).
  scratch_.write_file("site/posts/third.epellum", "\"title\" >~< \"Again\"\n\"layout\" >~< \"post\"\n\"description\" >~< \"3\"\n");
  EXPECT_EQ(differences(), kExact);
  int after = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    after = open_descriptors(server_->pid());
    if (after <= before + 10) break;
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_LE(after, before + 10) << "descriptors before the listeners: " << before;
}

TEST_F(BusyServer, HugeFilesAreServedWholeAndClientsMayLeaveMidway) {
  std::string huge(48 * 1024 * 1024, '\0');
  for (std::size_t i = 0; i < huge.size(); i += 4093) huge[i] = static_cast<char>('a' + i % 26);
  scratch_.write_file("site/static/huge.bin", huge);
  std::string long_body = "\"title\" >~< \"Long\"\n\"layout\" >~< \"page\"\n\"description\" >~< \"long\"\n(^-^)\n";
  for (int i = 0; i < 40000; ++i) long_body += "A line of the long page, number " + std::to_string(i) + ".\n";
  scratch_.write_file("site/pages/long.epellum", long_body);
  ASSERT_EQ(differences(), kExact);
  for (int i = 0; i < 20; ++i) {
    RawSocket leaving(server_->port());
    leaving.send(i % 2 ? "GET /static/huge.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" : "GET /pages/long HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    leaving.read_until("\r\n\r\n", 5s);
    if (i % 4 < 2) leaving.reset();
  }
  const Response whole = client_->get("/static/huge.bin");
  EXPECT_EQ(whole.status, 200);
  EXPECT_TRUE(whole.body == huge) << "served " << whole.body.size() << " bytes of " << huge.size();
  EXPECT_EQ(answered_status(server_->port(), "/pages/long/", 5s), 200);
}

TEST_F(BusyServer, FilesVanishingWhileItRebuildsLeaveItExact) {
  const std::string page = scratch_.files("site").at("pages/about.epellum");
  for (int i = 0; i < 300; ++i) {
    const std::string name = "site/posts/flicker-" + std::to_string(i % 7) + ".epellum";
    if (i % 3 == 2) {
      unlink(scratch_.path_of(name).c_str());
      unlink(scratch_.path_of("site/layouts/extra.layout").c_str());
    } else {
      scratch_.write_file(name, i % 5 ? page : std::string("\"title\" >~< \"broken\n"));
      scratch_.write_file("site/layouts/extra.layout", "{ page.url }\n");
    }
    if (i % 50 == 0) std::this_thread::sleep_for(20ms);  // let some rebuilds start on a tree in motion
  }
  EXPECT_EQ(differences(), kExact);
  EXPECT_TRUE(server_->running());
}

// Root reads every folder whatever its permission bits, so as root the server (and the build it is
// compared with) run as nobody, the scratch directory opened to them.
class UnreadableFolder : public ServedProject {
 protected:
  void SetUp() override {
    scratch_.copy_fixture("blog", "site");
    if (geteuid() == 0) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch_.path())) {
        chmod(entry.path().c_str(), entry.is_directory() ? 0777 : 0666);
      }
      chmod(scratch_.path().c_str(), 0777);
      launcher_ = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    server_ = std::make_unique<ServeProcess>(scratch_.path(), std::vector<std::string>{"site", "--port", "0"}, launcher_);
    ASSERT_TRUE(server_->wait_until_ready()) << server_->describe();
    client_ = std::make_unique<HttpClient>(server_->port());
  }
  std::vector<std::string> launcher_;
};

TEST_F(UnreadableFolder, IsAnErrorAndReadingItAgainRecovers) {
  ASSERT_EQ(differences(), kExact);
  chmod(scratch_.path_of("site/pages").c_str(), 0);
  std::vector<std::string> command = launcher_;
  command.push_back(e2e::tarnel_binary());
  command.insert(command.end(), {"test", "site"});
  const e2e::RunResult expected =
      e2e::run_program(command.front(), std::vector<std::string>(command.begin() + 1, command.end()), scratch_.path());
  const Response sync = client_->get("/__tarnel/sync");
  std::string problem;
  const auto reply = parse_sync_reply(sync.body, problem);
  chmod(scratch_.path_of("site/pages").c_str(), 0777);
  ASSERT_TRUE(reply) << problem;
  ASSERT_EQ(expected.exit_code, 1) << expected.err;
  EXPECT_EQ(reply->error.value_or("(none)") + "\n", expected.err);
  EXPECT_EQ(client_->get("/").status, 500);
  EXPECT_EQ(differences(), kExact);
}

// At the system's limit of watches it says so once, watches by polling instead, and stays exact.
TEST(WatchLimit, ReachedItFallsBackToPollingAndStaysExact) {
  e2e::Scratch scratch;
  scratch.copy_fixture("blog", "site");
  ServeProcess server(scratch.path(), {"site", "--port", "0"}, kPolling);
  ASSERT_TRUE(server.wait_until_ready()) << server.describe();
  EXPECT_NE(server.err().find("the system's limit of inotify watches is reached (fs.inotify.max_user_watches); "
                              "watching \"site\" by polling every 0.5 s instead."),
            std::string::npos)
      << server.describe();
  HttpClient client(server.port());
  std::set<std::string> served;
  const auto differences = [&] {
    return compare_with_build(client, build_copy(scratch.path(), "site", scratch.path()), served);
  };
  EXPECT_EQ(differences(), kExact);
  scratch.write_file("site/pages/about.epellum", "\"title\" >~< \"Polled\"\n\"layout\" >~< \"page\"\n\"description\" >~< \"d\"\n");
  EXPECT_EQ(differences(), kExact);
  scratch.write_file("site/pages/deeper/new.epellum", "\"title\" >~< \"New\"\n\"layout\" >~< \"page\"\n\"description\" >~< \"n\"\n");
  EXPECT_EQ(differences(), kExact);
  std::filesystem::remove_all(scratch.path_of("site/pages/deeper"));
  EXPECT_EQ(differences(), kExact);
  EXPECT_EQ(server.stop(), 0) << server.describe();
}

// Edits made while the first build walks and reads the project (pages in a big folder, a folder made,
// a page removed, the layout every post uses) are all seen: each folder is watched before it is read.
TEST(FirstBuild, EditsWhileItRunsAreSeen) {
  e2e::Scratch scratch;
  scratch.copy_fixture("blog", "site");
  const std::string front = "\"layout\" >~< \"post\"\n\"description\" >~< \"D\"\n";
  for (int i = 0; i < 3000; ++i) {
    scratch.write_file("site/posts/p" + std::to_string(i) + ".epellum",
                       "\"title\" >~< \"Post " + std::to_string(i) + "\"\n" + front);
  }
  ServeProcess server(scratch.path(), {"site", "--port", "0"});
  ASSERT_TRUE(server.wait_until_listening()) << server.describe();
  scratch.write_file("site/posts/p2999.epellum", "\"title\" >~< \"Edited\"\n" + front);
  scratch.write_file("site/posts/first.epellum", "\"title\" >~< \"First, edited\"\n" + front);
  scratch.write_file("site/pages/made/new.epellum", "\"title\" >~< \"New\"\n\"layout\" >~< \"page\"\n\"description\" >~< \"n\"\n");
  unlink(scratch.path_of("site/posts/p1500.epellum").c_str());
  scratch.write_file("site/layouts/post.layout", "<h1>{ page.data.title }</h1>");
  HttpClient client(server.port());
  std::set<std::string> served;
  EXPECT_EQ(compare_with_build(client, build_copy(scratch.path(), "site", scratch.path()), served), kExact);
  EXPECT_EQ(server.stop(), 0) << server.describe();
}

// What the build reads outside the project: a file it copies and a layout, named by absolute paths, a
// page that is a symbolic link to a file elsewhere, and an iterated folder that is a link to a folder
// elsewhere. A change to any of them reaches the preview as one inside does, watched or polled.
class OutsideTheProject : public ::testing::TestWithParam<bool> {
 protected:
  std::vector<std::string> launcher() const { return GetParam() ? kPolling : std::vector<std::string>{}; }
};

INSTANTIATE_TEST_SUITE_P(WatchedOrPolled, OutsideTheProject, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) { return param.param ? "Polled" : "Watched"; });

TEST_P(OutsideTheProject, ChangesToWhatTheBuildReadsThereAreSeen) {
  e2e::Scratch scratch;
  e2e::Scratch elsewhere;
  scratch.copy_fixture("blog", "site");
  const std::string shared = elsewhere.path();
  const auto page = [](const std::string& title, const std::string& layout) {
    return "\"title\" >~< \"" + title + "\"\n\"layout\" >~< \"" + layout + "\"\n\"description\" >~< \"d\"\n(^-^)\n~" +
           title + "\n";
  };
  elsewhere.write_file("posts/far.epellum", page("Far", "post"));
  elsewhere.write_file("logo.txt", "the logo from elsewhere\n");
  elsewhere.write_file("outer.layout", "<p>outer { page.data.title }</p>\n");
  elsewhere.write_file("linked.epellum", page("Linked", shared + "/outer"));
  scratch.write_file("site/config.vkd", "\"dist_dir\" >~< \"public\"\n\"copy_files\" >~< [\"static\", \"" + shared +
                                            "/logo.txt\"]\n\"iter_content\" >~< [\"posts\", \"far\"]\n\"user_config\" >~< |\n    \"author\" >~< \"A\"\n|\n");
  ASSERT_EQ(symlink((shared + "/linked.epellum").c_str(), scratch.path_of("site/pages/linked.epellum").c_str()), 0);
  ASSERT_EQ(symlink((shared + "/posts").c_str(), scratch.path_of("site/far").c_str()), 0);
  ServeProcess server(scratch.path(), {"site", "--port", "0"}, launcher());
  ASSERT_TRUE(server.wait_until_ready()) << server.describe();
  HttpClient client(server.port());
  std::set<std::string> served;
  const auto differences = [&] {
    return compare_with_build(client, build_copy(scratch.path(), "site", scratch.path()), served);
  };
  ASSERT_EQ(differences(), kExact);
  ASSERT_NE(client.get("/pages/linked").body.find("outer Linked"), std::string::npos);

  const struct {
    const char* what;
    std::function<void()> change;
  } changes[] = {
      {"the layout", [&] { elsewhere.write_file("outer.layout", "<p>changed { page.data.title }</p>\n"); }},
      {"the layout broken", [&] { elsewhere.write_file("outer.layout", "<p>{{- for x in }}</p>\n"); }},
      {"and repaired", [&] { elsewhere.write_file("outer.layout", "<p>again { page.data.title }</p>\n"); }},
      {"the layout removed", [&] { unlink((shared + "/outer.layout").c_str()); }},
      {"and back", [&] { elsewhere.write_file("outer.layout", "<p>changed { page.data.title }</p>\n"); }},
      {"the linked page", [&] { elsewhere.write_file("linked.epellum", page("Relinked", shared + "/outer")); }},
      {"an iterated page broken", [&] { elsewhere.write_file("posts/far.epellum", "\"title\" >~< 1\n"); }},
      {"and repaired", [&] { elsewhere.write_file("posts/far.epellum", page("Near", "post")); }},
      {"an iterated page added", [&] { elsewhere.write_file("posts/new.epellum", "no front matter"); }},
      {"and removed", [&] { unlink((shared + "/posts/new.epellum").c_str()); }},
      {"the copied file removed", [&] { unlink((shared + "/logo.txt").c_str()); }},
      {"and back", [&] { elsewhere.write_file("logo.txt", "back\n"); }},
  };
  for (const auto& change : changes) {
    change.change();
    EXPECT_EQ(differences(), kExact) << change.what;
  }
  EXPECT_NE(client.get("/pages/linked").body.find("changed Relinked"), std::string::npos);
  EXPECT_EQ(server.stop(), 0) << server.describe();
}

/// The inodes that the process's inotify descriptors watch, one entry per watch.
std::multiset<unsigned long> watched_inodes(int pid) {
  std::multiset<unsigned long> inodes;
  const std::string folder = "/proc/" + std::to_string(pid) + "/fdinfo";
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream info(entry.path());
    std::string line;
    while (std::getline(info, line)) {
      const std::size_t at = line.find(" ino:");
      if (line.rfind("inotify wd:", 0) == 0 && at != std::string::npos) {
        inodes.insert(std::stoul(line.substr(at + 5), nullptr, 16));
      }
    }
  }
  return inodes;
}

unsigned long inode_of(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// A folder outside is watched while the build reads from it and no longer once it does not: a page that
// takes its layout from there and back, many times over, leaves as many watches as before.
using OutsideWatches = ServedProject;

TEST_F(OutsideWatches, FoldersTheBuildNoLongerReadsAreNoLongerWatched) {
  e2e::Scratch elsewhere;
  scratch_.copy_fixture("blog", "site");
  elsewhere.write_file("far/outer.layout", "<p>outer { page.data.title }</p>\n");
  elsewhere.write_file("linked/linked.epellum", "\"title\" >~< \"Linked\"\n\"layout\" >~< \"page\"\n\"description\" >~< \"d\"\n");
  const auto page = [](const std::string& layout) {
    return "\"title\" >~< \"T\"\n\"layout\" >~< \"" + layout + "\"\n\"description\" >~< \"d\"\n";
  };
  const std::string far = elsewhere.path_of("far");
  const std::string linked = elsewhere.path_of("linked");
  start();
  ServeProcess& server = *server_;
  ASSERT_EQ(differences(), kExact);
  const auto watches = watched_inodes(server.pid());
  ASSERT_FALSE(watches.contains(inode_of(far)));

  for (int round = 0; round < 20; ++round) {
    scratch_.write_file("site/pages/about.epellum", page(far + "/outer"));
    ASSERT_EQ(differences(), kExact) << round;
    ASSERT_TRUE(watched_inodes(server.pid()).contains(inode_of(far))) << round;
    scratch_.write_file("site/pages/about.epellum", page("page"));
    ASSERT_EQ(differences(), kExact) << round;
    ASSERT_EQ(watched_inodes(server.pid()), watches) << round;
  }

  // A link inside to a page elsewhere: its folder is watched while the link is there, and once the link
  // is made again to point elsewhere (through a new link renamed over it), the folder of its new target.
  const std::string link = scratch_.path_of("site/pages/linked.epellum");
  ASSERT_EQ(symlink((linked + "/linked.epellum").c_str(), link.c_str()), 0);
  ASSERT_EQ(differences(), kExact);
  EXPECT_TRUE(watched_inodes(server.pid()).contains(inode_of(linked)));
  elsewhere.write_file("far/other.epellum", page("page"));
  ASSERT_EQ(symlink((far + "/other.epellum").c_str(), scratch_.path_of("site/pages/.relink").c_str()), 0);
  ASSERT_EQ(rename(scratch_.path_of("site/pages/.relink").c_str(), link.c_str()), 0);
  ASSERT_EQ(differences(), kExact);
  EXPECT_FALSE(watched_inodes(server.pid()).contains(inode_of(linked)));
  elsewhere.write_file("far/other.epellum", "\"title\" >~< \"Moved\"\n\"layout\" >~< \"page\"\n\"description\" >~< \"d\"\n");
  EXPECT_EQ(differences(), kExact) << "an edit of the new target";
  ASSERT_EQ(unlink(link.c_str()), 0);
  ASSERT_EQ(differences(), kExact);
  EXPECT_EQ(watched_inodes(server.pid()), watches);
  EXPECT_EQ(server.stop(), 0) << server.describe();
  server_.reset();  // stopped on purpose
}

#if defined(__SANITIZE_ADDRESS__)
#define TARNEL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARNEL_ADDRESS_SANITIZER 1
#endif
#endif

// Its address space capped a little above what it holds, a page too big to read runs the rebuild out of
// memory: that is the error shown, and the project builds again once the page is gone.
TEST_F(BusyServer, RunningOutOfMemoryInARebuildIsItsErrorAndItRecovers) {
#ifdef TARNEL_ADDRESS_SANITIZER
  GTEST_SKIP() << "the address sanitizer's allocator ends the program when memory runs out";
#endif
  ASSERT_EQ(differences(), kExact);
  long size_kib = 0;
  {
    std::ifstream status("/proc/" + std::to_string(server_->pid()) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("VmSize:")) size_kib = std::atol(line.c_str() + 7);
    }
  }
  ASSERT_GT(size_kib, 0);
  const rlim_t cap = static_cast<rlim_t>(size_kib) * 1024 + (64u << 20);
  const rlimit limit{cap, cap};
  ASSERT_EQ(prlimit(server_->pid(), RLIMIT_AS, &limit, nullptr), 0) << std::strerror(errno);
  std::string huge = "\"title\" >~< \"Huge\"\n\"layout\" >~< \"page\"\n\"description\" >~< \"h\"\n(^-^)\n";
  huge.append(std::size_t{160} << 20, 'a');
  scratch_.write_file("site/pages/huge.epellum", huge);
  huge = {};
  const Response sync = client_->get("/__tarnel/sync");
  std::string problem;
  const auto reply = parse_sync_reply(sync.body, problem);
  ASSERT_TRUE(reply) << problem << sync.body;
  EXPECT_EQ(reply->error.value_or("(none)"), "Out of memory.");
  const Response page = client_->get("/");
  EXPECT_EQ(page.status, 500);
  EXPECT_NE(page.body.find("<pre id=\"tarnel-error\">Out of memory.</pre>"), std::string::npos) << page.body;
  unlink(scratch_.path_of("site/pages/huge.epellum").c_str());
  EXPECT_EQ(differences(), kExact);
  EXPECT_NE(server_->out().find("Out of memory."), std::string::npos) << server_->describe();
}

// A first build that runs out of memory (a layout whose loops multiply its output, under a limit of
// 128 MiB of address space) is shown as the error, and the repaired layout builds.
TEST(OutOfMemory, AFirstBuildThatRunsOutIsItsErrorUntilTheProjectIsRepaired) {
#ifdef TARNEL_ADDRESS_SANITIZER
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
#endif
  e2e::Scratch scratch;
  const std::string front = "\"layout\" >~< \"post\" \"description\" >~< \"D\"\n";
  // Each loop over the two posts doubles the output: 2^23 copies of 17 bytes, 136 MiB, within the page
  // limit but not within the memory.
  std::string doubling;
  for (int i = 0; i < 23; ++i) doubling += "{{ for p in site.iter_content.posts }}";
  doubling += "seventeen bytes.\n";
  for (int i = 0; i < 23; ++i) doubling += "{{ endfor }}";
  scratch.write_file("site/config.vkd", "\"dist_dir\" >~< \"dist\" \"iter_content\" >~< [\"posts\"]\n");
  scratch.write_file("site/index.epellum", "\"title\" >~< \"Home\" \"layout\" >~< \"page\" \"description\" >~< \"D\"\n");
  scratch.write_file("site/posts/a.epellum", "\"title\" >~< \"A\" " + front);
  scratch.write_file("site/posts/b.epellum", "\"title\" >~< \"B\" " + front);
  scratch.write_file("site/layouts/post.layout", "{ page.url }");
  scratch.write_file("site/layouts/page.layout", doubling);
  ServeProcess server(scratch.path(), {"site", "--port", "0"}, {"/usr/bin/prlimit", "--as=134217728", "--"});
  ASSERT_TRUE(server.wait_until_ready()) << server.describe();
  HttpClient client(server.port());
  std::string problem;
  const auto reply = parse_sync_reply(client.get("/__tarnel/sync").body, problem);
  ASSERT_TRUE(reply) << problem;
  EXPECT_EQ(reply->error.value_or("(none)"), "Out of memory.");
  EXPECT_EQ(client.get("/posts/a").status, 500);
  scratch.write_file("site/layouts/page.layout", "{{ for p in site.iter_content.posts }}{ p.data.title }{{ endfor }}");
  std::set<std::string> served;
  EXPECT_EQ(compare_with_build(client, build_copy(scratch.path(), "site", scratch.path()), served), kExact);
  EXPECT_EQ(server.stop(), 0) << server.describe();
}

// A copied file replaced, after the refresh that listed it, by what the build refuses (a FIFO, a link to
// /dev/zero): every request is answered at once, with the build's verdict, and the server grows nothing.
TEST_F(BusyServer, ACopiedFileThatIsNoLongerARegularFileIsRefusedWithoutBlocking) {
  const std::string css = scratch_.path_of("site/static/css/site.css");
  for (const char* what : {"fifo", "zero"}) {
    SCOPED_TRACE(what);
    ASSERT_EQ(unlink(css.c_str()), 0);
    if (std::string(what) == "fifo") {
      ASSERT_EQ(mkfifo(css.c_str(), 0600), 0);
    } else {
      ASSERT_EQ(symlink("/dev/zero", css.c_str()), 0);
    }
    // What `tarnel build` prints for either.
    const std::string expected = "Filesystem error: \"Path \\\"site/static/css/site.css\\\" is not a file!\"\n";
    // Before the change is taken in and after: the same text, whichever way it comes.
    const Response file = client_->get("/static/css/site.css");
    EXPECT_EQ(file.status, 503);
    EXPECT_EQ(file.body, expected);
    EXPECT_EQ(answered_status(server_->port(), "/__tarnel/sync", 5s), 200);
    EXPECT_EQ(client_->get("/static/css/site.css").body, expected);
    unlink(css.c_str());
    scratch_.write_file("site/static/css/site.css", "body{}\n");
    EXPECT_EQ(differences(), kExact);
  }
}

// Memory running out in any of the server's handlers, injected through the test hook: the handler
// catches it and is armed again; where it was building, that build's error is shown until a change.
TEST(OutOfMemory, EveryHandlerIsArmedAgainAfterIt) {
  struct Case {
    const char* handler;
    const char* shown;  // the line the server prints, or "" for none
  };
  for (const Case& c : {Case{"accept", ""}, Case{"request", ""}, Case{"read", "Build failed: Out of memory."},
                        Case{"slice", "Build failed: Out of memory."}, Case{"settle", "Rebuild failed: Out of memory."}}) {
    SCOPED_TRACE(c.handler);
    e2e::Scratch scratch;
    scratch.copy_fixture("blog", "site");
    ServeProcess server(scratch.path(), {"site", "--port", "0"},
                        {"/usr/bin/env", std::string("TARNEL_SERVE_TEST_OUT_OF_MEMORY=") + c.handler});
    ASSERT_TRUE(server.wait_until_listening()) << server.describe();
    const std::string handler = c.handler;
    if (handler == "accept") {
      RawSocket first(server.port());
      first.send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
      EXPECT_EQ(first.read_all(10s), "");  // its connection went
    } else if (handler == "request") {
      RawSocket first(server.port());
      first.send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
      const std::string answer = first.read_all(10s);
      EXPECT_EQ(raw_status(answer), 503) << answer;
      EXPECT_TRUE(answer.ends_with("\r\n\r\nOut of memory.\n")) << answer;
    } else if (handler == "settle") {
      ASSERT_TRUE(server.wait_until_ready()) << server.describe();
      scratch.write_file("site/pages/about.epellum", "\"title\" >~< \"T\"\n\"layout\" >~< \"page\"\n\"description\" >~< \"d\"\n");
    }
    if (*c.shown != '\0') {
      // The line comes by itself; asking /__tarnel/sync first would do the work outside the handler.
      const auto deadline = std::chrono::steady_clock::now() + 20s;
      while (server.out().find(c.shown) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
      }
      ASSERT_NE(server.out().find(c.shown), std::string::npos) << server.describe();
      if (handler != "settle") {  // else the change it did not take in builds the project from scratch
        std::string problem;
        const auto reply = parse_sync_reply(HttpClient(server.port()).get("/__tarnel/sync").body, problem);
        ASSERT_TRUE(reply) << problem;
        EXPECT_EQ(reply->error.value_or("(none)"), "Out of memory.");
      }
      scratch.write_file("site/pages/about.epellum", "\"title\" >~< \"Again\"\n\"layout\" >~< \"page\"\n\"description\" >~< \"d\"\n");
    }
    HttpClient client(server.port());
    std::set<std::string> served;
    EXPECT_EQ(compare_with_build(client, build_copy(scratch.path(), "site", scratch.path()), served), kExact);
    EXPECT_EQ(server.stop(), 0) << server.describe();
  }
}

// Memory running out in the watcher's handlers (reading inotify's events, polling): the handler is armed
// again, and what it was taking in when it failed is made up for by itself, as after an overflow.
TEST(OutOfMemory, TheWatchersHandlersAreArmedAgainAndMakeUpForWhatTheyLost) {
  for (const char* handler : {"watch", "poll"}) {
    SCOPED_TRACE(handler);
    e2e::Scratch scratch;
    scratch.copy_fixture("blog", "site");
    std::vector<std::string> launcher = std::string(handler) == "poll" ? kPolling : std::vector<std::string>{"/usr/bin/env"};
    launcher.push_back(std::string("TARNEL_SERVE_TEST_OUT_OF_MEMORY=") + handler);
    ServeProcess server(scratch.path(), {"site", "--port", "0"}, launcher);
    ASSERT_TRUE(server.wait_until_ready()) << server.describe();
    HttpClient client(server.port());
    for (const char* title : {"First", "Second"}) {
      scratch.write_file("site/pages/about.epellum",
                         std::string("\"title\" >~< \"") + title + "\"\n\"layout\" >~< \"page\"\n\"description\" >~< \"d\"\n");
      // No sync here: the change must come through the watcher by itself.
      const auto deadline = std::chrono::steady_clock::now() + 20s;
      while (client.get("/pages/about").body.find(title) == std::string::npos &&
             std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
      }
      ASSERT_NE(client.get("/pages/about").body.find(title), std::string::npos) << server.describe();
    }
    std::set<std::string> served;
    EXPECT_EQ(compare_with_build(client, build_copy(scratch.path(), "site", scratch.path()), served), kExact);
    EXPECT_EQ(server.stop(), 0) << server.describe();
  }
}

// The heartbeat comes every 15 s: the first one fails, the next one still comes.
TEST(OutOfMemory, TheHeartbeatBeatsAgainAfterIt) {
  e2e::Scratch scratch;
  scratch.copy_fixture("blog", "site");
  ServeProcess server(scratch.path(), {"site", "--port", "0"}, {"/usr/bin/env", "TARNEL_SERVE_TEST_OUT_OF_MEMORY=heartbeat"});
  ASSERT_TRUE(server.wait_until_ready()) << server.describe();
  EventStream events(server.port(), "/", now_ms());
  ASSERT_TRUE(events.next(10s).starts_with("event: refreshed"));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(events.next(45s), ": still here");
  EXPECT_GT(std::chrono::steady_clock::now() - start, 20s) << "the first beat was not the one that failed";
  EXPECT_EQ(server.stop(), 0) << server.describe();
}

TEST_F(BusyServer, AProjectBrokenInEveryPlaceAtOnceKeepsItRunning) {
  // The configuration itself gone, then back.
  const std::string config = scratch_.files("site").at("config.vkd");
  unlink(scratch_.path_of("site/config.vkd").c_str());
  EXPECT_EQ(differences(), kExact);
  scratch_.write_file("site/config.vkd", std::string(3 * 1024 * 1024, '"'));
  EXPECT_EQ(differences(), kExact);
  scratch_.write_file("site/config.vkd", config);
  EXPECT_EQ(differences(), kExact);
  // The whole layouts folder replaced by a file, then back.
  const std::string layout = scratch_.files("site").at("layouts/page.layout");
  std::filesystem::remove_all(scratch_.path_of("site/layouts"));
  scratch_.write_file("site/layouts", "not a folder");
  EXPECT_EQ(differences(), kExact);
  unlink(scratch_.path_of("site/layouts").c_str());
  scratch_.copy_fixture("blog", "site");
  EXPECT_EQ(differences(), kExact);
}

}  // namespace
}  // namespace tarnel::serve_test
