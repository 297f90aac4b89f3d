// The example site and the starter made from it, every file open in the running server: not one
// diagnostic, of any severity. A warning there would be one that every new user meets first.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "lsp_process.h"

namespace tarnel::lsp {
namespace {

namespace stdfs = std::filesystem;
using Json = nlohmann::json;

class Quiet : public testing::TestWithParam<const char*> {};

// Each site gets a server of its own, and the wait is for the probe page's diagnostics, not for
// quiet: a silent server may just not have got there yet, while the probe's one warning also shows
// that diagnostics do come out.
TEST_P(Quiet, NoDiagnosticWithEveryFileOpen) {
  const std::string site = GetParam();
  ASSERT_TRUE(stdfs::exists(site + "/config.vkd")) << site;
  // The process id keeps test runs going on at the same time from sharing a log.
  const stdfs::path log = stdfs::temp_directory_path() / ("tarnel-lsp-quiet-" + std::to_string(::getpid()) + ".log");
  // Declared outside the block, so the results outlast the server, whose destructor waits for the
  // process before the log is removed.
  std::map<std::string, Json> published;
  {
    LspProcess server(log);
    ASSERT_TRUE(server.started());
    const auto notify = [&](const std::string& method, Json params) {
      ASSERT_TRUE(server.send({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}}));
    };
    ASSERT_TRUE(server.send({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"},
                             {"params", {{"rootUri", uri_of(site)}, {"capabilities", Json::object()}}}}));
    notify("initialized", Json::object());
    int version = 0;
    for (const auto& entry : stdfs::recursive_directory_iterator(site)) {
      const std::string path = entry.path().string();
      if (path.starts_with(site + "/public/") || !entry.is_regular_file()) continue;
      const std::string extension = entry.path().extension().string();
      if (extension != ".epellum" && extension != ".layout" && extension != ".vkd") continue;
      // The language id is the extension without its dot, ".vkd" giving "vkd". Versions climb
      // across the files from 1, not per file.
      notify("textDocument/didOpen", {{"textDocument", {{"uri", uri_of(path)}, {"languageId", extension.substr(1)},
                                                        {"version", ++version}, {"text", read_file(path)}}}});
    }
    // A page of its own, opened last, with a warning of its own: once that is out, so is every other.
    const std::string probe = uri_of(site + "/pages/zz-probe.epellum");
    notify("textDocument/didOpen",
           {{"textDocument", {{"uri", probe}, {"languageId", "epellum"}, {"version", ++version},
                              {"text", "\"title\" >~< \"t\"\n\"layout\" >~< \"base\"\n\"description\" >~< \"d\"\n(^-^)\nWe are #1\n"}}}});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Ends on the probe's diagnostics, after 30 seconds, or when the server's output ends; the
    // assertion below tells the first from the other two.
    while (!published.contains(probe) && std::chrono::steady_clock::now() < deadline &&
           server.pump(std::chrono::milliseconds(20))) {
      for (const Json& message : server.take()) {
        if (message.value("method", "") == "textDocument/publishDiagnostics") {
          // A later list replaces the earlier one for the same file, so only the last state
          // counts.
          published[message["params"]["uri"]] = message["params"]["diagnostics"];
        }
      }
    }
    ASSERT_TRUE(published.contains(probe)) << "no diagnostics for the probe page; the server's log:\n" << read_file(log);
    ASSERT_EQ(published[probe].size(), 1u) << published[probe];
    published.erase(probe);
  }
  stdfs::remove(log);
  // A file for which nothing was published has no entry here and passes.
  for (const auto& [uri, diagnostics] : published) EXPECT_TRUE(diagnostics.empty()) << uri << ": " << diagnostics;
}

// Test names must be unique and cannot hold the slashes of a path, so they come from the index.
// Every index but 0 gives "Starter": a third site needs a name of its own.
INSTANTIATE_TEST_SUITE_P(Sites, Quiet, testing::Values(TARNEL_EXAMPLE_SITE, TARNEL_STARTER),
                         [](const testing::TestParamInfo<const char*>& param) {
                           return param.index == 0 ? std::string("ExampleSite") : std::string("Starter");
                         });

}  // namespace
}  // namespace tarnel::lsp
