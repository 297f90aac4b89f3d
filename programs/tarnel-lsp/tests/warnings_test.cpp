/*
 * Checks the warnings given for page text, first by calling page_warnings directly and then
 * through a language server fed with JSON messages. The direct tests share one open view of the
 * example site, whose site model decides which addresses are known. One compares codes and spans
 * for small pages built in memory; the other expects no warning on the site's own pages. The last
 * test opens a page in a server of its own, takes the published diagnostic and sends it back to
 * ask for its quick fix.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tarnel/file.h"
#include "tarnel/lsp/project.h"
#include "tarnel/lsp/server.h"
#include "tarnel/lsp/warnings.h"

namespace tarnel::lsp {
namespace {

using Json = nlohmann::json;

class Warnings : public ::testing::Test {
 protected:
  // Runs once before the suite's first test, so the project is opened once. release() leaves the
  // view owned by the raw static pointer, which TearDownTestSuite deletes.
  static void SetUpTestSuite() {
    view = open_project(TARNEL_EXAMPLE_SITE).release();
    view->failures({}, {});
  }
  static void TearDownTestSuite() { delete view; }
  static ProjectView* view;
  ProjectFacts facts() const { return {TARNEL_EXAMPLE_SITE, view->site(), nullptr}; }
};
ProjectView* Warnings::view = nullptr;

TEST_F(Warnings, OnlyWhatTheBuildAcceptsButTheWriterDidNotMean) {
  struct Case {
    std::string_view body;
    std::vector<std::pair<std::string, std::string_view>> warnings;  // code, the text of its span
  };
  // The first body has two hashes but gives one warning, since the span runs from the first hash
  // to the end of the line.
  const Case cases[] = {
      {"We are #1 in C#\n", {{"comment-in-text", "#1 in C#"}}},
      {"# a comment line\n  # and an indented one\n", {}},
      {"See >(%[a][the posts][/posts])< and >($[logo][/static/img/logo.svg])<\n", {}},
      {"See >(%[a][b][/nowhere])< >($[c][/static/none.png])< >(%[d][e][https://example.org/x])<\n",
       {{"unknown-address", "/nowhere"}, {"unknown-address", "/static/none.png"}}},
      {"See >(%[a][b][/posts/hello-world/])< >(%[a][b][/pages/about?x=1])<\n", {}},
      // Looked up together: each warning in its place, an address met twice warned twice, one as long
      // as a page's address still compared.
      {"See >(%[a][b][/nowhere])< and >(%[a][b][/posts])< # note\n>(%[a][b][/nowhere])< >(%[c][d][/postz])<\n",
       {{"comment-in-text", "# note"}, {"unknown-address", "/nowhere"}, {"unknown-address", "/nowhere"},
        {"unknown-address", "/postz"}}},
      {"bad (paren # then\n", {}},  // the body fails: its failure, no warning
  };
  for (const Case& c : cases) {
    const std::string page = "\"title\" >~< \"t\" \"layout\" >~< \"post\" \"description\" >~< \"d\"\n(^-^)\n" + std::string(c.body);
    std::vector<std::pair<std::string, std::string_view>> got;
    for (const Warning& warning : page_warnings(facts(), page)) {
      // Offsets count from the start of the whole page, header included, so the span is cut from
      // page and not from the body. The views point into page, which lives until the comparison
      // below.
      got.emplace_back(warning.code, std::string_view(page).substr(warning.span.offset, warning.span.length));
    }
    EXPECT_EQ(got, c.warnings) << c.body;
  }
}

TEST_F(Warnings, NoneOnTheExampleSite) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(TARNEL_EXAMPLE_SITE)) {
    if (entry.path().extension() != ".epellum") continue;
    const auto text = read_text_file(entry.path().string());
    // Stops the test at an unreadable file, because the next line dereferences the result.
    ASSERT_TRUE(text.ok());
    EXPECT_TRUE(page_warnings(facts(), *text).empty()) << entry.path();
  }
}

TEST(QuickFix, WritesTheHashAsItsEntity) {
  std::vector<Json> sent;
  // The callback holds sent by reference, so sent is declared before the server and outlives it.
  Server server([&](std::string_view body) { sent.push_back(Json::parse(body)); });
  const std::string site = TARNEL_EXAMPLE_SITE;
  const std::string uri = uri_of_path(site + "/pages/new.epellum");
  server.receive(Json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", {{"rootUri", uri_of_path(site)}, {"capabilities", Json::object()}}}}.dump());
  server.receive(Json{{"jsonrpc", "2.0"}, {"method", "textDocument/didOpen"},
                      {"params", {{"textDocument", {{"uri", uri}, {"languageId", "epellum"}, {"version", 1},
                                                    {"text", "\"title\" >~< \"é\" \"layout\" >~< \"base\" \"description\" >~< \"d\"\n(^-^)\nCafé 😀 #1\n"}}}}}}
                     .dump());
  server.handle_pending();
  server.idle();
  Json warning;
  for (const Json& message : sent) {
    if (message.value("method", "") == "textDocument/publishDiagnostics" && message["params"]["uri"] == uri) {
      // A later publication for the same page replaces an earlier one. With none, warning stays
      // null and the assertion below ends the test.
      warning = message["params"]["diagnostics"][0];
    }
  }
  ASSERT_TRUE(warning.is_object());
  EXPECT_EQ(warning["severity"], 2);
  EXPECT_EQ(warning["code"], "comment-in-text");
  // "Café" takes units 0 to 3, a space 4, the emoji 5 and 6, a space 7, so the hash is at 8;
  // counted in UTF-8 bytes it would be at 11.
  EXPECT_EQ(warning["range"]["start"], (Json{{"line", 2}, {"character", 8}}));  // UTF-16: the emoji is two units
  server.receive(Json{{"jsonrpc", "2.0"}, {"id", 2}, {"method", "textDocument/codeAction"},
                      {"params", {{"textDocument", {{"uri", uri}}}, {"range", warning["range"]},
                                  {"context", {{"diagnostics", Json::array({warning})}}}}}}
                     .dump());
  server.handle_pending();
  // The reply must be the last message sent. The reference points into sent, so nothing more may
  // be received while it is used.
  const Json& actions = sent.back()["result"];
  ASSERT_EQ(actions.size(), 1u) << sent.back();
  EXPECT_EQ(actions[0]["kind"], "quickfix");
  // The edit covers the hash alone, units 8 to 9, and leaves the "1" after it in place.
  EXPECT_EQ(actions[0]["edit"]["changes"][uri], (Json::array({Json{{"range", {{"start", {{"line", 2}, {"character", 8}}},
                                                                                {"end", {{"line", 2}, {"character", 9}}}}},
                                                                     {"newText", "&num;"}}})));
}

}  // namespace
}  // namespace tarnel::lsp
