// tarnel-serve under load and abuse: clients that never finish a request, hundreds of event-stream
// listeners, clients that vanish mid-answer, huge files, and projects that break underneath it. It must
// keep answering everyone else and keep serving what a clean build writes.

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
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
  socket.send("GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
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
    if (i % 3 == 0) slow.back()->send("GET /pages/about HTTP/1.1\r\nHost: x\r\nX-Slow: ");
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
    listeners.back()->send("GET /__tarnel/events HTTP/1.1\r\nHost: x\r\nAccept: text/event-stream\r\n\r\n");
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
    leaving.send(i % 2 ? "GET /static/huge.bin HTTP/1.1\r\nHost: x\r\n\r\n" : "GET /pages/long HTTP/1.1\r\nHost: x\r\n\r\n");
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

TEST_F(BusyServer, AnUnreadableFolderIsAnErrorAndReadingItAgainRecovers) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every folder whatever its permission bits";
  ASSERT_EQ(differences(), kExact);
  chmod(scratch_.path_of("site/pages").c_str(), 0);
  const e2e::RunResult expected = scratch_.run({"test", "site"});
  const Response sync = client_->get("/__tarnel/sync");
  std::string problem;
  const auto reply = parse_sync_reply(sync.body, problem);
  chmod(scratch_.path_of("site/pages").c_str(), 0755);
  ASSERT_TRUE(reply) << problem;
  ASSERT_EQ(expected.exit_code, 1);
  EXPECT_EQ(reply->error.value_or("(none)") + "\n", expected.err);
  EXPECT_EQ(client_->get("/").status, 500);
  EXPECT_EQ(differences(), kExact);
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
