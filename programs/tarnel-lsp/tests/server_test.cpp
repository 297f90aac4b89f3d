/*
 * Drives a Server inside the test process, with no pipes or framing: JSON bodies go in through
 * receive(), handle_pending() works through them, and the output callback collects what is sent.
 * Diagnostics tests call idle() after that, since that is where they look for published results.
 * The protocol tests replace the project with fakes whose failures are computed from the open
 * buffers or fixed, so that no site has to exist on disk; the ExampleSite tests use the server's
 * own project view on a real directory.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tarnel/file.h"
#include "tarnel/lsp/server.h"

namespace tarnel::lsp {
namespace {

using Json = nlohmann::json;

// A project view whose every look finds what `look` gives for the open buffers.
class FakeLooks : public ProjectView {
 public:
  // begin() does the whole look at once and ignores the change set, so advance() has nothing left
  // to do and finish() only hands back the result. Subclasses supply just look(). The result is
  // kept until the next begin() replaces it.
  explicit FakeLooks(std::string directory) : directory_(std::move(directory)) {}
  const std::string& project_dir() const override { return directory_; }
  const site::BuiltSite* site() const override { return nullptr; }
  std::vector<site::ProjectFailure> begin(const Buffers& buffers, const site::ChangeSet&) override {
    found_ = look(buffers);
    return {};
  }
  bool advance() override { return true; }
  std::vector<site::ProjectFailure> finish() override { return found_; }
  virtual std::vector<site::ProjectFailure> look(const Buffers& buffers) = 0;

 private:
  std::string directory_;
  std::vector<site::ProjectFailure> found_;
};

// A project whose only failures are the bodies of open buffers holding " (": a Pellum failure there.
class BufferFailures final : public FakeLooks {
 public:
  using FakeLooks::FakeLooks;
  std::vector<site::ProjectFailure> look(const Buffers& buffers) override {
    std::vector<site::ProjectFailure> found;
    for (const auto& [path, text] : buffers) {
      if (text.find(" (") == std::string::npos) continue;
      // The path goes in twice, as the file that failed and as the page it failed for. No place is
      // given, so the column the tests expect has to be worked out from the error and the text.
      found.push_back({site::BuildFailure{TarnelError::pellum("Expected an inline element."), path, std::nullopt}, path});
    }
    return found;
  }
};

class ServerTest : public ::testing::Test {
 protected:
  // Declared before the server, whose callback writes to it: members are built in this order and
  // destroyed in reverse, so the vector is there for as long as the server is.
  std::vector<Json> sent;
  Server server{[this](std::string_view body) { sent.push_back(Json::parse(body)); },
                [](const std::string& directory) { return std::make_unique<BufferFailures>(directory); }};

  void receive(const Json& message) { server.receive(message.dump()); }
  void request(int id, const std::string& method, Json params = Json::object()) {
    receive({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
  }
  void notify(const std::string& method, Json params) {
    receive({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
  }
  // Handles what was received and gives what went out since the last call.
  std::vector<Json> run() {
    server.handle_pending();
    server.idle();
    // A moved-from vector has no promised content, so it is cleared before the next messages are
    // collected.
    std::vector<Json> out = std::move(sent);
    sent.clear();
    return out;
  }
  // Takes id 1 for itself and throws away the reply with run(), so a test that follows sees only
  // the answers to its own messages and should number its requests from 2.
  void initialize(Json capabilities = Json::object()) {
    request(1, "initialize", {{"rootUri", "file:///nowhere/site"}, {"capabilities", capabilities}});
    notify("initialized", Json::object());
    run();
  }
  // Gives JSON null when no message has the id. Indexing that result yields null again, so a
  // comparison with an error code fails as an ordinary expectation when the answer is missing.
  static Json with_id(const std::vector<Json>& out, int id) {
    for (const Json& message : out) {
      if (message.contains("id") && message["id"] == id) return message;
    }
    return nullptr;
  }
  static std::vector<Json> diagnostics_of(const std::vector<Json>& out) {
    std::vector<Json> found;
    for (const Json& message : out) {
      if (message.value("method", "") == "textDocument/publishDiagnostics") found.push_back(message["params"]);
    }
    return found;
  }
};

constexpr const char* kUri = "file:///nowhere/site/caf%C3%A9.epellum";
constexpr const char* kPage = "\"title\" >~< \"é\"\n(^-^)\n😀 (x\n";

TEST_F(ServerTest, NegotiatesThePositionEncoding) {
  struct Case {
    Json capabilities;
    const char* encoding;
  };
  // Without an offer the protocol's default, utf-16, holds. The last case shows that utf-8 is
  // picked wherever it is offered, not just when it comes first.
  const Case cases[] = {
      {Json::object(), "utf-16"},
      {{{"general", {{"positionEncodings", {"utf-16"}}}}}, "utf-16"},
      {{{"general", {{"positionEncodings", {"utf-32", "utf-8", "utf-16"}}}}}, "utf-8"},
  };
  for (const Case& c : cases) {
    Server fresh([this](std::string_view body) { sent.push_back(Json::parse(body)); });
    fresh.receive(Json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", {{"capabilities", c.capabilities}}}}.dump());
    fresh.handle_pending();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["result"]["capabilities"]["positionEncoding"], c.encoding) << c.capabilities;
    // In the protocol 2 means incremental sync: changes arrive as ranges, which is why both sides
    // must agree on the units of a column.
    EXPECT_EQ(sent[0]["result"]["capabilities"]["textDocumentSync"]["change"], 2);
    sent.clear();
  }
}

TEST_F(ServerTest, PlacesDiagnosticsInTheNegotiatedUnitsAndClearsThemWhenFixed) {
  for (const bool utf8 : {false, true}) {
    // The encoding is settled once, by initialize, so each pass needs a new server.
    Server fresh([this](std::string_view body) { sent.push_back(Json::parse(body)); },
                 [](const std::string& directory) { return std::make_unique<BufferFailures>(directory); });
    Json capabilities = utf8 ? Json{{"general", {{"positionEncodings", {"utf-8"}}}}} : Json::object();
    fresh.receive(Json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", {{"capabilities", capabilities}}}}.dump());
    fresh.receive(Json{{"jsonrpc", "2.0"}, {"method", "textDocument/didOpen"},
                       {"params", {{"textDocument", {{"uri", kUri}, {"languageId", "epellum"}, {"version", 1}, {"text", kPage}}}}}}
                      .dump());
    fresh.handle_pending();
    fresh.idle();
    const auto published = diagnostics_of(sent);
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0]["uri"], kUri);
    EXPECT_EQ(published[0]["version"], 1);
    const Json& diagnostic = published[0]["diagnostics"][0];
    EXPECT_EQ(diagnostic["message"], "Pellum error: \"Expected an inline element.\"");
    EXPECT_EQ(diagnostic["severity"], 1);
    // "😀 (": the emoji is two UTF-16 units, four UTF-8 ones.
    const int character = utf8 ? 5 : 3;
    // The space after the emoji adds one unit, which puts "(" at 2 + 1 = 3 or 4 + 1 = 5. The end
    // is exclusive, so the range covers that single character.
    EXPECT_EQ(diagnostic["range"], (Json{{"start", {{"line", 2}, {"character", character}}},
                                         {"end", {{"line", 2}, {"character", character + 1}}}}));
    sent.clear();

    // The fix, as an incremental change in the same units: "(" becomes "x".
    const Json range = {{"start", {{"line", 2}, {"character", character}}}, {"end", {{"line", 2}, {"character", character + 1}}}};
    // Sending the published range back tests the other direction. If 5 were read as UTF-16 units
    // it would be the end of the line, the "x" would be appended, and the "(" with its failure
    // would stay.
    fresh.receive(Json{{"jsonrpc", "2.0"}, {"method", "textDocument/didChange"},
                       {"params", {{"textDocument", {{"uri", kUri}, {"version", 2}}},
                                   {"contentChanges", {{{"range", range}, {"text", "x"}}}}}}}
                      .dump());
    fresh.handle_pending();
    fresh.idle();
    const auto cleared = diagnostics_of(sent);
    ASSERT_EQ(cleared.size(), 1u);
    // An empty list has to be sent: a client keeps showing the old diagnostics until a new list
    // for that file replaces them.
    EXPECT_EQ(cleared[0]["diagnostics"], Json::array());
    sent.clear();
  }
}

TEST_F(ServerTest, AnswersWhatItCannotDoAndGoesOn) {
  request(7, "textDocument/hover");
  auto out = run();
  EXPECT_EQ(with_id(out, 7)["error"]["code"], -32002);  // before initialize

  initialize();
  request(2, "workspace/symbol");
  // Neither of these carries an id that could be answered, one being broken JSON and the other an
  // array instead of a message object. Each is expected to leave one log message, hence the count
  // of 2, and the shutdown behind them must still be handled.
  server.receive("{not json");
  server.receive("[1, 2]");
  request(3, "shutdown");
  out = run();
  EXPECT_EQ(with_id(out, 2)["error"]["code"], -32601);
  std::size_t logged = 0;
  for (const Json& message : out) logged += message.value("method", "") == "window/logMessage";
  EXPECT_EQ(logged, 2u);
  EXPECT_TRUE(with_id(out, 3)["result"].is_null());
  // Shutdown alone does not end the server: there is no exit code until the exit notification, and
  // requests in between are refused as invalid.
  EXPECT_FALSE(server.exit_code());
  request(4, "textDocument/hover");
  out = run();
  EXPECT_EQ(with_id(out, 4)["error"]["code"], -32600);  // after shutdown
  notify("exit", Json::object());
  run();
  EXPECT_EQ(server.exit_code(), 0);
}

TEST_F(ServerTest, ParamsOfTheWrongShapeAreAnsweredAndPassedOver) {
  initialize();
  const Json position = {{"line", 0}, {"character", 0}};
  // Each entry breaks the params in its own way: a number or string in place of an object, a
  // negative line, a position beyond the text, a foreign URI scheme, an array for the whole
  // params. The document at kUri is never properly opened, so the changes also meet a file the
  // server may not know.
  const std::vector<std::pair<std::string, Json>> cases = {
      {"textDocument/didOpen", {{"textDocument", 5}}},
      {"textDocument/didOpen", {{"textDocument", {{"uri", kUri}, {"text", 7}, {"version", "one"}}}}},
      {"textDocument/didChange", {{"textDocument", {{"uri", kUri}}}, {"contentChanges", "all"}}},
      {"textDocument/didChange", {{"textDocument", {{"uri", kUri}}},
                                  {"contentChanges", {{{"range", {{"start", {{"line", -1}}}}}, {"text", "x"}}, 3}}}},
      {"textDocument/didChange", {{"textDocument", {{"uri", kUri}}},
                                  {"contentChanges", {{{"range", {{"start", {{"line", 99}, {"character", 99}}}, {"end", position}}}, {"text", "x"}}}}}},
      {"workspace/didChangeWatchedFiles", {{"changes", {{{"uri", 1}, {"type", "x"}}}}}},
      {"textDocument/completion", {{"textDocument", {{"uri", kUri}}}, {"position", {{"line", "a"}}}}},
      {"textDocument/hover", {{"textDocument", {{"uri", "http://x"}}}, {"position", position}}},
      {"textDocument/definition", Json::array()},
      {"$/cancelRequest", {{"id", {{"nested", true}}}}},
  };
  int id = 100;
  for (const auto& [method, params] : cases) {
    // Sent once as a request and once as a notification, so both paths meet the bad params. The id
    // is raised before use: the first case has 101, and case n, counted from 0, has 101 + n.
    receive({{"jsonrpc", "2.0"}, {"id", ++id}, {"method", method}, {"params", params}});
    receive({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
  }
  // An object is not a valid id, yet the shutdown must count: the exit below gives 0, where an
  // exit without shutdown gives 1.
  receive({{"jsonrpc", "2.0"}, {"id", {{"an", "object"}}}, {"method", "shutdown"}});
  const auto out = run();
  // Each request is answered once, a notification never; the server goes on to shut down.
  for (int answered = 101; answered <= id; ++answered) {
    const std::string method = cases[static_cast<std::size_t>(answered - 101)].first;
    // These methods are notifications by the protocol, so nothing is expected for them even when
    // they carry an id. That leaves completion, hover and definition, ids 107 to 109.
    if (method.starts_with("textDocument/did") || method.starts_with("workspace/did") || method.starts_with("$/")) continue;
    EXPECT_FALSE(with_id(out, answered).is_null()) << method;
  }
  EXPECT_EQ(server.exit_code(), std::nullopt);
  notify("exit", Json::object());
  run();
  EXPECT_EQ(server.exit_code(), 0);
}

TEST_F(ServerTest, ExitWithoutShutdownOrClosedInputEndsWithOne) {
  initialize();
  notify("exit", Json::object());
  run();
  EXPECT_EQ(server.exit_code(), 1);
  // No initialize here: input that closes before any message is also an end without shutdown.
  Server other([](std::string_view) {});
  other.input_closed();
  EXPECT_EQ(other.exit_code(), 1);
}

TEST_F(ServerTest, ACancelledRequestWaitingForItsTurnIsAnsweredAsCancelled) {
  initialize();
  // All the messages are received before run() handles any, so the cancellation arrives while
  // request 5 is still waiting. Calling run() in between would answer the hover first and leave
  // nothing to cancel.
  request(5, "textDocument/hover", {{"textDocument", {{"uri", kUri}}}, {"position", {{"line", 0}, {"character", 0}}}});
  request(6, "shutdown");
  notify("$/cancelRequest", {{"id", 5}});
  notify("$/cancelRequest", {{"id", 99}});  // unknown: nothing
  const auto out = run();
  EXPECT_EQ(with_id(out, 5)["error"]["code"], -32800);
  EXPECT_TRUE(with_id(out, 6).contains("result"));
}

// A layout whose rendering fails for seven pages: one diagnostic at the layout, naming the pages.
class LayoutFailures final : public FakeLooks {
 public:
  using FakeLooks::FakeLooks;
  // The buffers play no part. One failure at the layout is repeated with a different page, p0 to
  // p6, so file and place are equal in all seven and only the page tells them apart.
  std::vector<site::ProjectFailure> look(const Buffers&) override {
    std::vector<site::ProjectFailure> found;
    const site::BuildFailure failure{TarnelError::templating("Encountered rendering error on line 1, column 0. Reason: x"),
                                     project_dir() + "/layouts/post.layout", site::SourcePlace{1, 1}};
    for (int i = 0; i < 7; ++i) found.push_back({failure, project_dir() + "/p" + std::to_string(i) + ".epellum"});
    return found;
  }
};

TEST(ServerRelated, ARenderFailureNamesTheFirstPagesAndHowManyFail) {
  std::vector<Json> sent;
  Server server([&](std::string_view body) { sent.push_back(Json::parse(body)); },
                [](const std::string& directory) { return std::make_unique<LayoutFailures>(directory); });
  server.receive(Json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", {{"capabilities", Json::object()}}}}.dump());
  server.receive(Json{{"jsonrpc", "2.0"}, {"method", "textDocument/didOpen"},
                      {"params", {{"textDocument", {{"uri", "file:///nowhere/site/p0.epellum"}, {"languageId", "epellum"},
                                                    {"version", 1}, {"text", "\"layout\" >~< \"post\""}}}}}}
                     .dump());
  server.handle_pending();
  server.idle();
  std::vector<Json> published;
  for (const Json& message : sent) {
    if (message.value("method", "") == "textDocument/publishDiagnostics") published.push_back(message["params"]);
  }
  // Seven failures must fold into one publication for the layout; the pages appear only as related
  // information.
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(published[0]["uri"], "file:///nowhere/site/layouts/post.layout");
  const Json& related = published[0]["diagnostics"][0]["relatedInformation"];
  ASSERT_EQ(related.size(), site::kMostRelatedPages);
  // The open page's place is its layout name, read from its buffer.
  EXPECT_EQ(related[0]["location"], (Json{{"uri", "file:///nowhere/site/p0.epellum"},
                                          {"range", {{"start", {{"line", 0}, {"character", 14}}},
                                                     {"end", {{"line", 0}, {"character", 18}}}}}}));
  // Five pages are named and 7 - 5 = 2 are left over; the last entry, index 4, says so.
  EXPECT_NE(related[4]["message"].get<std::string>().find("and 2 more pages; 7 in all"), std::string::npos) << related[4];
}

// On the example site itself (read, never written): completion, hover and definition in a layout and a page.
class ExampleSite : public ::testing::Test {
 protected:
  std::vector<Json> sent;
  // No project factory is passed, unlike in the tests above, so this server looks at the site on
  // disk.
  Server server{[this](std::string_view body) { sent.push_back(Json::parse(body)); }};
  const std::string site = TARNEL_EXAMPLE_SITE;

  // Opens the file with the given text and asks about that buffer, so a test can use half-typed
  // text while the file on disk stays as it is. Messages pile up in `sent` and the first with a
  // matching id wins: each call in a test needs a new id, and 1 belongs to SetUp().
  Json ask(int id, const std::string& method, const std::string& file, Position position, const std::string& text) {
    const std::string uri = uri_of_path(site + "/" + file);
    server.receive(Json{{"jsonrpc", "2.0"}, {"method", "textDocument/didOpen"},
                        {"params", {{"textDocument", {{"uri", uri}, {"languageId", "x"}, {"version", 1}, {"text", text}}}}}}
                       .dump());
    server.receive(Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method},
                        {"params", {{"textDocument", {{"uri", uri}}},
                                    {"position", {{"line", position.line}, {"character", position.character}}}}}}
                       .dump());
    server.handle_pending();
    for (const Json& message : sent) {
      if (message.contains("id") && message["id"] == id) return message["result"];
    }
    // A string rather than null, because null is a valid result for a definition that is not
    // found; the is_null() checks would otherwise pass without an answer.
    return "no answer";
  }
  // A set, so the order of the items is not tested and doubles go unnoticed.
  std::set<std::string> labels(const Json& result) {
    std::set<std::string> found;
    for (const Json& item : result["items"]) found.insert(item["label"].get<std::string>());
    return found;
  }
  void SetUp() override {
    server.receive(Json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"},
                        {"params", {{"rootUri", uri_of_path(site)}, {"capabilities", Json::object()}}}}
                       .dump());
    server.handle_pending();
  }
};

TEST_F(ExampleSite, CompletesContextPathsFromThePagesUsingTheLayout) {
  // The columns used below lie right behind a dot: 15 after "page.data.", 39 after "link." on the
  // loop line, 14 after "site.config.". Column 20 of the first line is inside "</p>", outside any
  // expression, and must offer nothing.
  const std::string layout = "<p>{ page.data. }</p>\n{{ for link in data.nav.items }}{ link. }{{ endfor }}\n{ site.config. }";
  EXPECT_EQ(labels(ask(2, "textDocument/completion", "layouts/post.layout", {0, 15}, layout)),
            (std::set<std::string>{"description", "layout", "title", "user_config"}));
  EXPECT_EQ(labels(ask(3, "textDocument/completion", "layouts/post.layout", {0, 20}, layout)), std::set<std::string>{});
  EXPECT_EQ(labels(ask(4, "textDocument/completion", "layouts/post.layout", {1, 39}, layout)),
            (std::set<std::string>{"name", "url"}));
  EXPECT_EQ(labels(ask(5, "textDocument/completion", "layouts/post.layout", {2, 14}, layout)),
            (std::set<std::string>{"copy_files", "dist_dir", "iter_content", "user_config"}));
  // Text as it looks while being typed: the loop is never closed and the last expression stops at
  // "@". Column 75 is behind "post.data." and 80 is the end, where the loop's own variables must
  // still be known.
  const std::string listing = "{ site.iter_content. }{{ for post in site.iter_content.posts }}{ post.data. }{ @";
  EXPECT_EQ(labels(ask(7, "textDocument/completion", "layouts/home.layout", {0, 20}, listing)), std::set<std::string>{"posts"});
  EXPECT_EQ(labels(ask(8, "textDocument/completion", "layouts/home.layout", {0, 75}, listing)),
            (std::set<std::string>{"description", "layout", "title", "user_config"}));
  const auto in_loop = labels(ask(9, "textDocument/completion", "layouts/home.layout", {0, 80}, listing));
  EXPECT_TRUE(in_loop.contains("@index") && in_loop.contains("post")) << in_loop.size();
  // Column 14 is right behind the opening quote, before "ho", so nothing typed narrows the list
  // and "post" is expected beside "home".
  const auto names = labels(ask(6, "textDocument/completion", "index.epellum", {0, 14}, "\"layout\" >~< \"ho"));
  EXPECT_TRUE(names.contains("home") && names.contains("post")) << *names.begin();
}

TEST_F(ExampleSite, CompletesTheConfigurationAndAddressesInABody) {
  const std::string config = "\"dist_dir\" >~< \"public\"\n\"iter_content\" >~< [\"po\n\"co";
  const auto folders = labels(ask(2, "textDocument/completion", "config.vkd", {1, 23}, config));
  EXPECT_TRUE(folders.contains("posts") && folders.contains("static") && !folders.contains("robots.txt"));
  EXPECT_EQ(labels(ask(3, "textDocument/completion", "config.vkd", {2, 3}, config)),
            (std::set<std::string>{"copy_files", "dist_dir", "iter_content", "user_config"}));
  // The project with that configuration saved has no pages: the buffer goes before the addresses.
  server.receive(Json{{"jsonrpc", "2.0"}, {"method", "textDocument/didClose"},
                      {"params", {{"textDocument", {{"uri", uri_of_path(site + "/config.vkd")}}}}}}
                     .dump());
  server.handle_pending();
  server.idle();
  const std::string page = "\"title\" >~< \"t\"\n(^-^)\nSee >(%[alt][text][/po and >($[logo][/st";
  const auto addresses = labels(ask(4, "textDocument/completion", "x.epellum", {2, 22}, page));
  EXPECT_TRUE(addresses.contains("/posts/hello-world") && addresses.contains("/") && addresses.contains("/robots.txt"));
  const auto files = labels(ask(5, "textDocument/completion", "x.epellum", {2, 40}, page));
  EXPECT_TRUE(files.contains("/static/css/site.css")) << files.size();
  EXPECT_EQ(labels(ask(6, "textDocument/completion", "x.epellum", {2, 12}, page)), std::set<std::string>{});  // alt text
}

TEST_F(ExampleSite, ShowsAValueOfOnePageAndGoesToLayouts) {
  // Column 18 is inside "title". A layout has no value of its own for it, so the hover shows one
  // page's value and names that page.
  const Json hover = ask(2, "textDocument/hover", "layouts/post.layout", {0, 18}, "<p>{ page.data.title }</p>");
  ASSERT_TRUE(hover.is_object()) << hover;
  EXPECT_NE(hover["contents"]["value"].get<std::string>().find("for the page `/posts/"), std::string::npos) << hover;

  const Json target = ask(3, "textDocument/definition", "posts/x.epellum", {1, 16}, "\"title\" >~< \"t\"\n\"layout\" >~< \"post\"\n");
  EXPECT_EQ(target["uri"], uri_of_path(site + "/layouts/post.layout"));
  // The name after "call" starts at column 8 in both texts, so column 10 is inside it. A layout
  // that does not exist gives null.
  const Json called = ask(4, "textDocument/definition", "layouts/post.layout", {0, 10}, "{{ call post with page }}");
  EXPECT_EQ(called["uri"], uri_of_path(site + "/layouts/post.layout"));
  EXPECT_TRUE(ask(5, "textDocument/definition", "layouts/post.layout", {0, 10}, "{{ call nothere with page }}").is_null());

  // A link: its page's title, and the page's file; an image: the copied file.
  const std::string page = "\"title\" >~< \"t\"\n(^-^)\nRead >(%[a][the first post][/posts/hello-world])< >($[logo][/static/img/logo.svg])<";
  const Json link = ask(7, "textDocument/hover", "x.epellum", {2, 31}, page);
  ASSERT_TRUE(link.is_object()) << link;
  EXPECT_EQ(link["contents"]["value"], "**Hello, world**, the page `/posts/hello-world`");
  EXPECT_EQ(ask(8, "textDocument/definition", "x.epellum", {2, 31}, page)["uri"], uri_of_path(site + "/posts/hello-world.epellum"));
  EXPECT_EQ(ask(9, "textDocument/definition", "x.epellum", {2, 65}, page)["uri"], uri_of_path(site + "/static/img/logo.svg"));
  EXPECT_TRUE(ask(10, "textDocument/definition", "x.epellum", {2, 16}, page).is_null());  // the link's text

  // The references of a layout: the pages that use it, each at its layout name.
  const Json references = ask(6, "textDocument/references", "layouts/post.layout", {0, 0}, "{ page.url }");
  std::set<std::string> uris;
  for (const Json& location : references) {
    uris.insert(location["uri"]);
    EXPECT_EQ(location["range"]["start"]["line"], 1) << location;
  }
  EXPECT_EQ(uris, (std::set<std::string>{uri_of_path(site + "/posts/hello-world.epellum"), uri_of_path(site + "/posts/pellum-tour.epellum"),
                                         uri_of_path(site + "/posts/second-post.epellum")}));
}

TEST_F(ExampleSite, ListsTheSymbolsOfEachKindOfFile) {
  // A vector, unlike labels(), so the order of the symbols in the file is tested too.
  const auto names = [](const Json& result) {
    std::vector<std::string> found;
    for (const Json& symbol : result) found.push_back(symbol["name"]);
    return found;
  };
  const Json page = ask(2, "textDocument/documentSymbol", "x.epellum", {0, 0},
                        "\"title\" >~< \"t\"\n\"layout\" >~< \"post\"\n(^-^)\n<3 One\ntext\n<3<3 Two\n");
  EXPECT_EQ(names(page), (std::vector<std::string>{"title", "layout", "# One", "## Two"}));
  EXPECT_EQ(page[3]["range"], (Json{{"start", {{"line", 5}, {"character", 0}}}, {"end", {{"line", 5}, {"character", 8}}}}));
  // The loop stands inside the condition but is expected beside it, in a flat list. The dashes of
  // "{{-" and "-}}" are not part of the name, and the plain expression "{ l.name }" gives no
  // symbol.
  EXPECT_EQ(names(ask(3, "textDocument/documentSymbol", "layouts/x.layout", {0, 0},
                      "{{ if page.content }}\n{{- for l in data.nav.items -}}{ l.name }{{ endfor }}{{ endif }}")),
            (std::vector<std::string>{"if page.content", "for l in data.nav.items"}));
  EXPECT_EQ(names(ask(4, "textDocument/documentSymbol", "config.vkd", {0, 0}, "\"dist_dir\" >~< \"public\"")),
            std::vector<std::string>{"dist_dir"});
}

TEST(Uris, ReadAndWriteFileUris) {
  // Percent escapes stand for bytes, not letters: the two escapes C3 and A9 together make the one
  // "é", and writing gives them back in capitals. A localhost host is dropped, and a URI of
  // another scheme has no path at all.
  EXPECT_EQ(path_of_uri("file:///a%20b/caf%C3%A9.epellum"), "/a b/café.epellum");
  EXPECT_EQ(path_of_uri("file://localhost/x"), "/x");
  EXPECT_EQ(path_of_uri("untitled:1"), std::nullopt);
  EXPECT_EQ(uri_of_path("/a b/café"), "file:///a%20b/caf%C3%A9");
}

}  // namespace
}  // namespace tarnel::lsp
