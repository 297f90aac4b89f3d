// The server's own loop, run on a pipe as an editor drives it: what changes on disk reaches the
// diagnostics without the client telling of it, the open buffers staying over the disk.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tarnel/lsp/framing.h"
#include "tarnel/lsp/loop.h"
#include "tarnel/lsp/server.h"

namespace tarnel::lsp {
namespace {

namespace stdfs = std::filesystem;
using Json = nlohmann::json;

// Only a hang fails on time.
constexpr auto kGenerous = std::chrono::seconds(60);

std::string read_file(const stdfs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Written in place, as a plain editor or a script does: no client hears of it.
void write_file(const stdfs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// A copy of the example site, and the server's loop on a thread reading a pipe.
class Loop : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (stdfs::temp_directory_path() / "tarnel_lsp_loop_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    scratch_ = pattern;
    site_ = scratch_ / "site";
    stdfs::copy(TARNEL_EXAMPLE_SITE, site_, stdfs::copy_options::recursive);
    stdfs::remove_all(site_ / "public");
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    input_ = ends[0];
    to_server_ = ends[1];
    thread_ = std::thread([this] {
      exit_code_ = serve(input_, [this](std::string_view body) {
        const std::lock_guard lock(mutex_);
        sent_.push_back(Json::parse(body));
        arrived_.notify_all();
      });
    });
  }
  void TearDown() override {
    close_input();
    if (thread_.joinable()) thread_.join();
    ::close(input_);
    stdfs::remove_all(scratch_);
  }

  void close_input() {
    if (to_server_ < 0) return;
    ::close(to_server_);
    to_server_ = -1;
  }
  void send(const Json& message) {
    const std::string bytes = frame(message.dump());
    ASSERT_EQ(::write(to_server_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void notify(const std::string& method, Json params) {
    send({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
  }
  void request(int id, const std::string& method, Json params) {
    send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}});
  }
  std::string uri(const std::string& file) const { return uri_of_path((site_ / file).string()); }

  // The next diagnostics published for `file` (after those already seen) that `accept` takes.
  Json diagnostics_for(const std::string& file, const std::function<bool(const Json&)>& accept) {
    std::unique_lock lock(mutex_);
    Json found;
    arrived_.wait_for(lock, kGenerous, [&] {
      for (; seen_ < sent_.size(); ++seen_) {
        const Json& message = sent_[seen_];
        if (message.value("method", "") != "textDocument/publishDiagnostics") continue;
        if (message["params"]["uri"] != uri(file) || !accept(message["params"]["diagnostics"])) continue;
        found = message["params"];
        ++seen_;
        return true;
      }
      return false;
    });
    return found;
  }

  // Sends what `ask` sends and waits for the answer with `id`: its place among the messages sent.
  Json response(int id, const std::function<void()>& ask) {
    ask();
    std::unique_lock lock(mutex_);
    Json found;
    arrived_.wait_for(lock, kGenerous, [&] {
      for (std::size_t i = 0; i < sent_.size(); ++i) {
        if (sent_[i].contains("id") && sent_[i]["id"] == id) {
          found = i;
          return true;
        }
      }
      return false;
    });
    return found;
  }

  void open(const std::string& file) {
    notify("textDocument/didOpen", {{"textDocument", {{"uri", uri(file)}, {"languageId", "tarnel"}, {"version", 1},
                                                      {"text", read_file(site_ / file)}}}});
  }

  stdfs::path scratch_;
  stdfs::path site_;
  int input_ = -1;
  int to_server_ = -1;
  std::thread thread_;
  int exit_code_ = -1;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Json> sent_;
  std::size_t seen_ = 0;
};

const auto kNone = [](const Json& diagnostics) { return diagnostics.empty(); };

// A failure whose related places name `page` among the pages it fails.
std::function<bool(const Json&)> fails_page(std::string page_uri) {
  return [page_uri](const Json& diagnostics) {
    for (const Json& diagnostic : diagnostics) {
      for (const Json& related : diagnostic.value("relatedInformation", Json::array())) {
        if (related["location"]["uri"] == page_uri) return true;
      }
    }
    return false;
  };
}

TEST_F(Loop, ChangesOnDiskThatNoClientToldOfReachTheDiagnosticsUnderTheOpenBuffers) {
  request(1, "initialize", {{"rootUri", uri_of_path(site_.string())}, {"capabilities", Json::object()}});
  notify("initialized", Json::object());
  const std::string page = "posts/hello-world.epellum";
  open(page);

  // The layout of the open page, broken and mended on disk: each state is published by itself.
  const stdfs::path layout = site_ / "layouts/post.layout";
  const std::string original = read_file(layout);
  write_file(layout, original + "{ page.nope }\n");
  ASSERT_FALSE(diagnostics_for("layouts/post.layout", fails_page(uri(page))).is_null())
      << "the layout's failure on the open page was not published";
  write_file(layout, original);
  ASSERT_FALSE(diagnostics_for("layouts/post.layout", kNone).is_null()) << "the mended layout was not published";

  // The open page broken on disk, then its layout: the layout's failure comes out on the page's buffer,
  // which renders; the page's file on disk is not what the server looks at while it is open.
  write_file(site_ / page, read_file(site_ / page) + "\nCaf\u00e9 (oops\n");
  write_file(layout, original + "{ page.nope }\n");
  ASSERT_FALSE(diagnostics_for("layouts/post.layout", fails_page(uri(page))).is_null());
  {
    const std::lock_guard lock(mutex_);
    for (const Json& message : sent_) {
      if (message.value("method", "") != "textDocument/publishDiagnostics") continue;
      EXPECT_FALSE(message["params"]["uri"] == uri(page) && !message["params"]["diagnostics"].empty())
          << message.dump();
    }
  }

  // Closing the input still ends the loop, as without a shutdown.
  close_input();
  thread_.join();
  EXPECT_EQ(exit_code_, 1);
}

TEST_F(Loop, ALayoutFailingTwoWaysIsPublishedAtEachPlaceWithItsOwnPages) {
  // One page takes the first branch, the other the second: two render failures of one layout.
  write_file(site_ / "layouts/two.layout", "{{ if page.data.user_config }}{ page.nope }{{ else }}\n{ page.other }{{ endif }}\n");
  write_file(site_ / "pages/e.epellum", "\"title\" >~< \"E\"\n\"layout\" >~< \"two\"\n\"description\" >~< \"d\"\n"
                                        "\"user_config\" >~< | \"x\" >~< \"y\" |\n(^-^)\nfine\n");
  // Seven fail the second way: the first few are named, and how many there are.
  for (int i = 0; i < 7; ++i) {
    write_file(site_ / ("pages/f" + std::to_string(i) + ".epellum"),
               "\"title\" >~< \"F\"\n\"layout\" >~< \"two\"\n\"description\" >~< \"d\"\n(^-^)\nfine\n");
  }
  request(1, "initialize", {{"rootUri", uri_of_path(site_.string())}, {"capabilities", Json::object()}});
  notify("initialized", Json::object());
  open("pages/f0.epellum");
  const Json published = diagnostics_for("layouts/two.layout", [](const Json& diagnostics) { return diagnostics.size() == 2; });
  ASSERT_FALSE(published.is_null()) << "the layout's two failures were not published";
  std::map<int, std::vector<std::string>> pages_by_line;
  std::string last_message;
  for (const Json& diagnostic : published["diagnostics"]) {
    std::vector<std::string>& pages = pages_by_line[diagnostic["range"]["start"]["line"].get<int>()];
    for (const Json& related : diagnostic["relatedInformation"]) {
      pages.push_back(stdfs::path(related["location"]["uri"].get<std::string>()).filename());
      if (diagnostic["range"]["start"]["line"] == 1) last_message = related["message"];
    }
  }
  ASSERT_EQ(pages_by_line.size(), 2u) << published.dump();
  EXPECT_EQ(pages_by_line[0], std::vector<std::string>{"e.epellum"});
  EXPECT_EQ(pages_by_line[1].size(), site::kMostRelatedPages);
  EXPECT_NE(last_message.find("(and 2 more pages; 7 in all)"), std::string::npos) << published.dump();
}

// A change to a layout that every page uses has every page rendered again: requests that come meanwhile
// are answered between the slices of that look, before its verdict.
TEST_F(Loop, ARequestDuringALongVerdictIsAnsweredBeforeIt) {
  const std::string post = read_file(site_ / "posts/hello-world.epellum");
  stdfs::create_directories(site_ / "many");
  for (int i = 0; i < 20000; ++i) write_file(site_ / "many" / (std::to_string(i) + ".epellum"), post);
  const std::string layout = "layouts/post.layout";
  request(1, "initialize", {{"rootUri", uri_of_path(site_.string())}, {"capabilities", Json::object()}});
  notify("initialized", Json::object());
  open(layout);
  const Json document = {{"textDocument", {{"uri", uri(layout)}}}};
  // A request that needs the project waits for its first look.
  Json at_start = document;
  at_start["position"] = {{"line", 0}, {"character", 0}};
  ASSERT_FALSE(response(2, [&] { request(2, "textDocument/hover", at_start); }).is_null());

  // A compile fault typed: its own diagnostics at once, then every page's verdict; a request between.
  notify("textDocument/didChange", {{"textDocument", {{"uri", uri(layout)}, {"version", 2}}},
                                    {"contentChanges", {{{"text", read_file(site_ / layout) + "{{ endfor }}"}}}}});
  const auto failing = [](const Json& diagnostics) { return !diagnostics.empty(); };
  ASSERT_FALSE(diagnostics_for(layout, failing).is_null()) << "the layout's own failure was not published";
  const std::size_t asked = response(3, [&] { request(3, "textDocument/documentSymbol", document); }).get<std::size_t>();
  ASSERT_FALSE(diagnostics_for(layout, failing).is_null()) << "the verdict was not published";
  {
    const std::lock_guard lock(mutex_);
    EXPECT_LT(asked, seen_ - 1) << "the request was answered after the verdict";
  }

  // The fault taken out and typed again, then mended while that look goes on: the look begins again,
  // and the next verdict is the mended layout's.
  const std::string original = read_file(site_ / layout);
  notify("textDocument/didChange", {{"textDocument", {{"uri", uri(layout)}, {"version", 3}}},
                                    {"contentChanges", {{{"text", original}}}}});
  ASSERT_FALSE(diagnostics_for(layout, kNone).is_null()) << "the mended layout was not published";
  notify("textDocument/didChange", {{"textDocument", {{"uri", uri(layout)}, {"version", 4}}},
                                    {"contentChanges", {{{"text", original + "{{ endfor }}"}}}}});
  ASSERT_FALSE(diagnostics_for(layout, failing).is_null()) << "the layout's own failure was not published";
  notify("textDocument/didChange", {{"textDocument", {{"uri", uri(layout)}, {"version", 5}}},
                                    {"contentChanges", {{{"text", original}}}}});
  const Json next = diagnostics_for(layout, [](const Json&) { return true; });
  ASSERT_FALSE(next.is_null()) << "no verdict after the mend";
  EXPECT_TRUE(next["diagnostics"].empty()) << "a verdict of the fault came after it was mended: " << next.dump();
  EXPECT_EQ(next["version"], 5);
}

// Keystrokes while the first look at a project goes on (an editor opens a page at once and types):
// the look begins again with them, and the last one's diagnostics come; the server once waited forever
// for the reading ahead that the first look had taken.
TEST_F(Loop, KeystrokesDuringTheFirstLookAreDiagnosed) {
  const std::string post = read_file(site_ / "posts/hello-world.epellum");
  stdfs::create_directories(site_ / "many");
  for (int i = 0; i < 10000; ++i) write_file(site_ / "many" / (std::to_string(i) + ".epellum"), post);
  const std::string page = "pages/about.epellum";
  request(1, "initialize", {{"rootUri", uri_of_path(site_.string())}, {"capabilities", Json::object()}});
  notify("initialized", Json::object());
  open(page);
  std::string text = read_file(site_ / page);
  int version = 1;
  // Typed over a while, so that some keystrokes come while the first look renders the pages.
  for (const char* typed : {"\n", "C", "a", "f", "é", " ", "w", "o", "r", "d", "s", " ", "(", "o"}) {
    text += typed;
    notify("textDocument/didChange", {{"textDocument", {{"uri", uri(page)}, {"version", ++version}}},
                                      {"contentChanges", {{{"text", text}}}}});
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
  const Json diagnostics = diagnostics_for(page, [](const Json& found) { return !found.empty(); });
  ASSERT_FALSE(diagnostics.is_null()) << "no diagnostics after the keystrokes";
  EXPECT_EQ(diagnostics["diagnostics"][0]["message"], "Pellum error: \"Expected an inline element.\"");
  Json at = {{"textDocument", {{"uri", uri(page)}}}, {"position", {{"line", 0}, {"character", 0}}}};
  EXPECT_FALSE(response(2, [&] { request(2, "textDocument/hover", at); }).is_null());
}

}  // namespace
}  // namespace tarnel::lsp
