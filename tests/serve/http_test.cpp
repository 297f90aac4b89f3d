// What tarnel-serve answers to real HTTP clients: the forms of a page's address, the headers, the 404
// page, methods it does not serve, malformed and oversized requests, and every trick for reaching a
// file outside what the build would write.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

#include "e2e/harness.h"
#include "serve/http_client.h"
#include "serve/serve_process.h"
#include "serve/served_project.h"
#include "serve/served_site.h"

namespace tarnel::serve_test {
namespace {

using namespace std::chrono_literals;

// Planted both outside the project and inside its configuration, so finding this text in an answer
// shows that one of those files leaked.
constexpr const char* kSecret = "SECRET-MARKER-never-served";

/// The blog fixture with copied files of every kind, served from a scratch directory that also holds a
/// secret file outside the project.
class ServedBlog : public ServedProject {
 protected:
  // The files are all written before start(), so the server finds them in place when it comes up.
  // Tests that need a later change write it themselves.
  void SetUp() override {
    scratch_.copy_fixture("blog", "site");
    scratch_.write({{"static/app.js", "console.log('app');\n"},
                    {"static/picture.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n"},
                    {"static/blob.bin", std::string("\0\1\2\3binary", 10)},
                    {"static/copied.html", "<!DOCTYPE html><p>copied, not rendered</p>\n"}},
                   "site");
    scratch_.write_file("secret.txt", kSecret);
    // The marker is appended as a note to the fixture's own configuration, so the project keeps
    // its settings while a served config.vkd would be recognised.
    scratch_.write_file("site/config.vkd", read_config() + "\"user_config_note\" >~< \"" + kSecret + "\"\n");
    start();
  }

  // Reads the file again on each call, so the result includes edits made by the test so far.
  std::string read_config() { return scratch_.files("site").at("config.vkd"); }

  /// Sends raw bytes on a fresh connection and returns what came back within a few seconds.
  std::string raw(std::string_view request) {
    RawSocket socket(server_->port());
    EXPECT_TRUE(socket.connected());
    socket.send(request);
    // Stops once the header has arrived; part of the body may come with it or be missing. Callers
    // that need the whole body use read_all with "Connection: close" instead.
    return socket.read_until("\r\n\r\n", 10s);
  }

  /// Runs curl with `arguments`; the output of `-w` is on its standard output.
  e2e::RunResult curl(std::vector<std::string> arguments) {
    // The common options go in front of the caller's. The time limit makes a server that does not
    // answer show up as a failed run of curl instead of a hanging test.
    arguments.insert(arguments.begin(), {"--silent", "--max-time", "20"});
    return e2e::run_program("/usr/bin/curl", arguments, scratch_.path());
  }
  std::string url(const std::string& target) { return "http://127.0.0.1:" + std::to_string(server_->port()) + target; }
};

TEST_F(ServedBlog, ServesExactlyTheCleanBuildAtEveryAddressForm) {
  EXPECT_EQ(differences(), std::vector<std::string>{});
  // An empty list of differences would also result from comparing nothing, so this checks that a
  // rendered page, a copied HTML file and the root were among the addresses served.
  EXPECT_TRUE(served_.count("/pages/about/") && served_.count("/static/copied.html") && served_.count("/"));
}

TEST_F(ServedBlog, FirstLineNamesTheProjectAsTypedAndTheAddress) {
  EXPECT_EQ(server_->first_line(), "Serving \"site\" at http://127.0.0.1:" + std::to_string(server_->port()) + "/");
  // A second server on the same project, with the directory spelled differently: the line must
  // repeat "./site/" as typed rather than a normalised name. Port 0 lets the system choose a free
  // port, so the two servers do not collide.
  ServeProcess typed(scratch_.path(), {"./site/", "--port", "0", "--bind", "127.0.0.1"});
  ASSERT_TRUE(typed.wait_until_ready()) << typed.describe();
  EXPECT_EQ(typed.first_line(), "Serving \"./site/\" at http://127.0.0.1:" + std::to_string(typed.port()) + "/");
  EXPECT_EQ(HttpClient(typed.port()).get("/pages/about").status, 200);
}

TEST_F(ServedBlog, CopiedFilesHaveTheirTypeAndNoScript) {
  struct Case {
    const char* address;
    const char* type;  // the media type, before any parameter
    const char* source;
  };
  for (const Case& c : {Case{"/static/css/site.css", "text/css", "static/css/site.css"},
                        Case{"/static/app.js", "text/javascript", "static/app.js"},
                        Case{"/static/picture.svg", "image/svg+xml", "static/picture.svg"},
                        Case{"/static/logo.txt", "text/plain", "static/logo.txt"},
                        Case{"/robots.txt", "text/plain", "robots.txt"},
                        Case{"/static/copied.html", "text/html", "static/copied.html"},
                        Case{"/static/blob.bin", "application/octet-stream", "static/blob.bin"}}) {
    SCOPED_TRACE(c.address);
    const Response got = client_->get(c.address);
    EXPECT_EQ(got.status, 200);
    const std::string type = got.header("content-type");
    // Cuts off parameters: "text/css; charset=utf-8" would give "text/css". Without a semicolon,
    // find returns npos and the whole value is compared.
    EXPECT_EQ(type.substr(0, type.find(';')), c.type);
    EXPECT_EQ(got.header("cache-control"), "no-store");
    // Compares with the source byte for byte. For copied.html this shows that no reload script was
    // added, and for blob.bin that NUL and control bytes survive.
    EXPECT_EQ(got.body, scratch_.files("site").at(c.source));
  }
}

TEST_F(ServedBlog, HeadAnswersLikeGetWithoutTheBody) {
  // The last address has no page, so the error answer must keep to the same rule as the page and
  // the copied file.
  for (const char* address : {"/", "/pages/about/", "/static/css/site.css", "/nowhere"}) {
    SCOPED_TRACE(address);
    const Response get = client_->get(address);
    const Response head = client_->request("HEAD", address);
    EXPECT_EQ(head.status, get.status);
    EXPECT_EQ(head.header("content-type"), get.header("content-type"));
    // HEAD must announce the length that GET would have sent, although its own body is empty.
    EXPECT_EQ(head.header("content-length"), std::to_string(get.body.size()));
    EXPECT_EQ(head.body, "");
  }
  // A raw HEAD shows that no body bytes follow the header on the wire.
  const std::string answer = raw("HEAD / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(raw_status(answer), 200);
  EXPECT_TRUE(answer.ends_with("\r\n\r\n")) << answer;
}

TEST_F(ServedBlog, AnythingElseIsASmallNotFoundPageWithoutListings) {
  // Covers directories without a page, source files of the project, near misses of a real page
  // address, the build directory's name, and file addresses with a slash added.
  for (const char* address : {"/nowhere", "/pages", "/pages/", "/static", "/static/", "/static/css/", "/posts",
                              "/config.vkd", "/index.epellum", "/posts/first.epellum", "/layouts/post.layout",
                              "/data/nav.vkd", "/pages/about/index.htm", "/pages/about/other.html",
                              "/public/index.html", "/static/css/site.css/", "/index.html/"}) {
    SCOPED_TRACE(address);
    const Response got = client_->get(address);
    EXPECT_EQ(got.status, 404);
    EXPECT_EQ(got.header("content-type").substr(0, 9), "text/html");
    EXPECT_LT(got.body.size(), 4096u);
    // Both names are files under /static, so a directory listing would show them. One of the
    // addresses itself contains site.css, so the page must not repeat the requested address there
    // either.
    EXPECT_EQ(got.body.find("site.css"), std::string::npos) << "a listing: " << got.body;
    EXPECT_EQ(got.body.find("logo.txt"), std::string::npos) << "a listing: " << got.body;
  }
}

TEST_F(ServedBlog, MethodsOtherThanGetAndHeadAre405) {
  for (const char* method : {"POST", "PUT", "DELETE", "PATCH", "OPTIONS"}) {
    SCOPED_TRACE(method);
    // curl writes only the status code to its output, since the body goes to /dev/null. The same
    // method is then sent through the kept-alive client to a copied file, so both a page and a
    // file are covered.
    const e2e::RunResult result = curl({"-o", "/dev/null", "-w", "%{http_code}", "-X", method, url("/")});
    EXPECT_EQ(result.out, "405") << result.err;
    EXPECT_EQ(client_->request(method, "/static/css/site.css").status, 405);
  }
  // A body sent with the refused method does not confuse the next request on the connection.
  RawSocket socket(server_->port());
  // Content-Length 5 covers exactly "hello", and the GET follows with no separator. A server that
  // ignored the body would read "helloGET" as the next method.
  socket.send("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 5\r\n\r\nhelloGET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  const std::string answers = socket.read_until("HTTP/1.1 200", 10s);
  EXPECT_EQ(raw_status(answers), 405) << answers;
  // The server may close after refusing; if it reads on, "hello" is the body, not the next request.
  const std::size_t second = answers.find("HTTP/1.1 ", 1);
  if (second != std::string::npos) {
    EXPECT_EQ(raw_status(answers.substr(second)), 200) << answers;
  }
}

TEST_F(ServedBlog, CurlSeesThePagesAsABrowserWould) {
  // --include puts the response header on standard output before the body, so the status line and
  // the reload script can both be looked for in one string.
  const e2e::RunResult page = curl({"--include", url("/pages/about")});
  ASSERT_EQ(page.exit_code, 0) << page.err;
  EXPECT_NE(page.out.find("HTTP/1.1 200"), std::string::npos) << page.out;
  EXPECT_NE(page.out.find(kReloadSuffix), std::string::npos);
  // --compressed makes curl offer content encodings, as browsers do; the page must still come back
  // with 200.
  const e2e::RunResult compressed = curl({"--compressed", "-o", "/dev/null", "-w", "%{http_code}", url("/")});
  EXPECT_EQ(compressed.out, "200");
  // HTTP/1.0 without a Host header still gets its page.
  const e2e::RunResult old = curl({"--http1.0", "-H", "Host:", "-o", "/dev/null", "-w", "%{http_code}", url("/")});
  EXPECT_EQ(old.out, "200") << old.err;
}

TEST_F(ServedBlog, MalformedRequestsAre400AndTheServerGoesOn) {
  for (const char* request : {"GARBAGE\r\n\r\n", "GET\r\n\r\n", "GET /\r\n\r\n", "GET / HTTP/1.1 extra\r\n\r\n",
                              "GET / FTP/1.1\r\n\r\n", "\x01\x02\x03\r\n\r\n", "GET / HTTP/1.1\r\nNo colon here\r\n\r\n",
                              "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: nine\r\n\r\n"}) {
    // PrintToString escapes control bytes, which keeps the trace readable for requests such as the
    // one made of bytes 1 to 3.
    SCOPED_TRACE(testing::PrintToString(std::string(request)));
    const std::string answer = raw(request);
    EXPECT_EQ(raw_status(answer), 400) << answer;
  }
  // The malformed requests went over connections of their own, so this checks that the server
  // still answers other clients.
  EXPECT_EQ(client_->get("/").status, 200);
}

TEST_F(ServedBlog, HugeHeadersAreRefusedAndTheServerGoesOn) {
  // One line of 200 KiB tests the size of a single field. The 5000 short lines below add up to
  // about 109 KB and test the number of fields as well as their total size.
  const std::string one_huge = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Big: " + std::string(200 * 1024, 'a') + "\r\n\r\n";
  std::string many = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  for (int i = 0; i < 5000; ++i) many += "X-Header-" + std::to_string(i) + ": value\r\n";
  many += "\r\n";
  for (const std::string& request : {one_huge, many}) {
    const int status = raw_status(raw(request));
    // Either refusal is accepted: 400 for a bad request or 431 for header fields that are too
    // large.
    EXPECT_TRUE(status == 400 || status == 431) << "status " << status;
  }
  EXPECT_EQ(client_->get("/").status, 200);
}

TEST_F(ServedBlog, TargetsOver8KiBAre414) {
  // With the slash this target is 8192 bytes, exactly 8 KiB. It must be accepted and looked up,
  // hence 404 for a page that does not exist; the next one is 8193 bytes and must be refused for
  // its length.
  const std::string at_limit = "/" + std::string(8191, 'a');
  const std::string over = "/" + std::string(8192, 'a');
  EXPECT_EQ(raw_status(raw("GET " + at_limit + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")), 404);
  EXPECT_EQ(raw_status(raw("GET " + over + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")), 414);
  EXPECT_EQ(raw_status(raw("GET " + std::string(1024 * 1024, '/') + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")), 414);
  EXPECT_EQ(client_->get("/").status, 200);
}

TEST_F(ServedBlog, NoTrickReachesAFileOutsideTheBuild) {
  // The targets climb with plain, percent-encoded and doubly encoded dots ("%252e" decodes once to
  // "%2e"), with backslashes, and with an overlong UTF-8 form of the dot. Others hold NUL bytes,
  // invalid escapes, a leading double slash, or an absolute or relative form.
  for (const char* target :
       {"/../secret.txt", "/../../secret.txt", "/static/../../secret.txt", "/%2e%2e/secret.txt",
        "/%2E%2E/%2E%2E/secret.txt", "/static/..%2f..%2fsecret.txt", "/static/%2e%2e%2f%2e%2e%2fsecret.txt",
        "/..%5c..%5csecret.txt", "/static/..\\..\\secret.txt", "/%252e%252e/secret.txt", "/config.vkd",
        "/../site/config.vkd", "/static/../../site/config.vkd", "/./../config.vkd", "/static/css/site.css%00.html",
        "/%00", "/static%00/css/site.css", "/..%00/secret.txt", "//etc/passwd", "/%2F..%2F..%2Fsecret.txt",
        "http://127.0.0.1/../secret.txt", "../secret.txt", "/%c0%ae%c0%ae/secret.txt", "/%ff", "/%zz/"}) {
    SCOPED_TRACE(target);
    RawSocket socket(server_->port());
    // The request is written raw so that the target reaches the server exactly as spelled.
    // "Connection: close" lets read_all finish when the server closes rather than at its limit.
    socket.send("GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    const std::string answer = socket.read_all(10s);
    const int status = raw_status(answer);
    EXPECT_TRUE(status == 400 || status == 404) << "status " << status << ": " << answer.substr(0, 200);
    // The whole answer is searched, so a leak in an error page or a header would fail the test
    // too.
    EXPECT_EQ(answer.find(kSecret), std::string::npos) << answer;
  }
  // A NUL byte inside the request line itself.
  RawSocket socket(server_->port());
  socket.send(std::string("GET /static/logo.txt\0/../../secret.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 55));
  const std::string answer = socket.read_until("\r\n\r\n", 10s);
  EXPECT_EQ(raw_status(answer), 400) << answer;
  EXPECT_EQ(answer.find(kSecret), std::string::npos);
}

TEST_F(ServedBlog, SymbolicLinksServeWhatTheBuildCopiesAndNothingMore) {
  // The links point at a file inside the project, a file and a directory outside it, and a path
  // where nothing exists. They are made while the server is already running.
  scratch_.make_directory("outside");
  scratch_.write_file("outside/inner.txt", kSecret);
  scratch_.make_link("site/static/inside.txt", "css/site.css");
  scratch_.make_link("site/static/outside.txt", scratch_.path_of("secret.txt"));
  scratch_.make_link("site/static/outdir", scratch_.path_of("outside"));
  scratch_.make_link("site/static/dangling.txt", scratch_.path_of("nothing-here"));
  // Built after the links exist, so the build's own output decides which of them are to be served;
  // the test fixes no list of its own.
  const CleanBuild build = build_copy(scratch_.path(), "site", scratch_.path());
  EXPECT_EQ(compare_with_build(*client_, build, served_), std::vector<std::string>{});
  // What the build did not write is not served, whatever the links point at.
  for (const char* relative : {"static/inside.txt", "static/outside.txt", "static/outdir/inner.txt",
                               "static/dangling.txt"}) {
    // Applies only to files that a successful build left out. Those the build did write belong to
    // the comparison above.
    if (build.run.exit_code == 0 && !build.output.count(relative)) {
      EXPECT_EQ(client_->get(std::string("/") + relative).status, 404) << relative;
    }
  }
}

TEST_F(ServedBlog, TheReloadScriptListensToTheEventStream) {
  const Response script = client_->get("/__tarnel/reload.js");
  EXPECT_EQ(script.status, 200);
  EXPECT_NE(script.header("content-type").find("javascript"), std::string::npos) << script.header("content-type");
  EXPECT_NE(script.body.find("EventSource"), std::string::npos);
  EXPECT_NE(script.body.find("/__tarnel/events"), std::string::npos);
  // The event stream stays open after its head, so a client that reads a complete answer would
  // wait. The raw socket stops at the blank line instead.
  RawSocket events(server_->port());
  events.send("GET /__tarnel/events HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n\r\n");
  const std::string head = events.read_until("\r\n\r\n", 10s);
  EXPECT_EQ(raw_status(head), 200) << head;
  EXPECT_NE(head.find("text/event-stream"), std::string::npos) << head;
  // Reserved addresses are the server's even when the project has a page there.
  scratch_.write_file("site/__tarnel/sync.epellum", scratch_.files("site").at("pages/about.epellum"));
  const Response sync = client_->get("/__tarnel/sync");
  EXPECT_EQ(sync.status, 200);
  EXPECT_EQ(sync.body.substr(0, 14), "{\"generation\":") << sync.body;
}

// DNS rebinding: a web site whose name is made to point at 127.0.0.1 reaches the server with its own name
// in the Host header. Only local names, IP addresses and the names given with --allowed-host are answered.
TEST_F(ServedBlog, AForeignHostIsRefusedWithALineNamingTheOptionThatAllowsIt) {
  // The head must consist of complete header lines, each with its line end, or be empty to send no
  // Host at all. HttpClient cannot do this because it sets Host itself.
  const auto ask = [&](const std::string& head) {
    RawSocket socket(server_->port());
    socket.send("GET /pages/about HTTP/1.1\r\n" + head + "Connection: close\r\n\r\n");
    return socket.read_all(10s);
  };
  const std::string port = std::to_string(server_->port());
  for (const std::string& host : {"127.0.0.1:" + port, std::string("127.0.0.1"), "localhost:" + port,
                                  std::string("preview.localhost"), "[::1]:" + port, std::string("192.168.1.20")}) {
    SCOPED_TRACE(host);
    EXPECT_EQ(raw_status(ask("Host: " + host + "\r\n")), 200);
  }
  // The last two names begin with a local name or address but belong to other domains, so a check
  // of the prefix alone would wrongly let them in.
  for (const char* host : {"evil.example", "evil.example:4747", "localhost.evil.example", "127.0.0.1.nip.io"}) {
    SCOPED_TRACE(host);
    const std::string answer = ask("Host: " + std::string(host) + "\r\n");
    EXPECT_EQ(raw_status(answer), 403);
    const std::string body = answer.substr(answer.find("\r\n\r\n") + 4);
    // One newline in the body means the refusal is a single line. It must quote the host as sent,
    // including the port in "evil.example:4747", and name the option.
    EXPECT_EQ(std::count(body.begin(), body.end(), '\n'), 1) << body;
    EXPECT_NE(body.find("\"" + std::string(host) + "\""), std::string::npos) << body;
    EXPECT_NE(body.find("--allowed-host"), std::string::npos) << body;
    EXPECT_EQ(answer.find(kSecret), std::string::npos);
    EXPECT_EQ(answer.find("Access-Control-"), std::string::npos);
  }
  // HTTP/1.1 requires one Host; HTTP/1.0 may leave it out.
  EXPECT_EQ(raw_status(ask("")), 400);
  EXPECT_EQ(raw_status(ask("Host: 127.0.0.1\r\nHost: evil.example\r\n")), 400);
  EXPECT_EQ(raw_status(ask("Host:\r\n")), 400);
  const e2e::RunResult curled = curl({"-o", "/dev/null", "-w", "%{http_code}", "-H", "Host: evil.example", url("/")});
  EXPECT_EQ(curled.out, "403");

  // Names given with --allowed-host, compared without case and port.
  ServeProcess allowing(scratch_.path(), {"site", "--port", "0", "--allowed-host", "Preview.Example",
                                          "--allowed-host=box.lan:8080"});
  ASSERT_TRUE(allowing.wait_until_ready()) << allowing.describe();
  // The last name was not given, so its 403 shows that the option admits the listed names and does
  // not switch the check off.
  for (const auto& [host, status] : {std::pair<const char*, int>{"preview.example", 200}, {"PREVIEW.EXAMPLE:1", 200},
                                     {"box.lan", 200}, {"other.example", 403}}) {
    RawSocket socket(allowing.port());
    socket.send("GET / HTTP/1.1\r\nHost: " + std::string(host) + "\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(raw_status(socket.read_all(10s)), status) << host;
  }
}

TEST_F(ServedBlog, TheEventStreamAndSyncRefuseOtherSitesPages) {
  const std::string port = std::to_string(server_->port());
  struct Case {
    std::string head;
    int status;
  };
  for (const char* address : {"/__tarnel/events?path=/", "/__tarnel/sync"}) {
    // Either header alone is enough for a refusal: the last case has the server's own Origin but
    // is still refused for Sec-Fetch-Site. With neither header the request is answered, as for
    // clients that are not browsers.
    for (const Case& c : {Case{"Origin: http://127.0.0.1:" + port + "\r\nSec-Fetch-Site: same-origin\r\n", 200},
                          Case{"Origin: http://localhost:" + port + "\r\n", 200}, Case{"", 200},
                          Case{"Origin: http://evil.example\r\n", 403}, Case{"Origin: null\r\n", 403},
                          Case{"Sec-Fetch-Site: cross-site\r\n", 403},
                          Case{"Origin: http://127.0.0.1:" + port + "\r\nSec-Fetch-Site: cross-site\r\n", 403}}) {
      SCOPED_TRACE(address + (" " + c.head));
      RawSocket socket(server_->port());
      socket.send("GET " + std::string(address) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + c.head + "\r\n");
      // Reads only the head, because a granted event stream does not end by itself.
      const std::string answer = socket.read_until("\r\n\r\n", 10s);
      EXPECT_EQ(raw_status(answer), c.status) << answer;
      // No such header may appear even in granted answers, since it could let a page of another
      // origin read them.
      EXPECT_EQ(answer.find("Access-Control-"), std::string::npos);
    }
  }
  // Pages themselves are answered with any Origin: a cross-site read of them is the browser's to refuse.
  RawSocket socket(server_->port());
  socket.send("GET /pages/about HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://evil.example\r\n\r\n");
  EXPECT_EQ(raw_status(socket.read_until("\r\n\r\n", 10s)), 200);
}

TEST_F(ServedBlog, AbsoluteFormTargetsAreAnsweredForTheirPathAndCheckedForTheirHost) {
  const std::string origin = "http://127.0.0.1:" + std::to_string(server_->port());
  const Response expected = client_->get("/pages/about?x=1");
  // The scheme is matched without case, and a host without a port is accepted. The query is kept
  // so that both forms ask for the same thing as the expected answer.
  for (const std::string& target : {origin + "/pages/about?x=1", std::string("HTTP://localhost/pages/about?x=1")}) {
    SCOPED_TRACE(target);
    RawSocket socket(server_->port());
    socket.send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    const std::string answer = socket.read_all(10s);
    EXPECT_EQ(raw_status(answer), 200) << answer.substr(0, 200);
    // The body must follow the header directly and equal the one obtained through the ordinary
    // path form.
    EXPECT_TRUE(answer.ends_with("\r\n\r\n" + expected.body));
  }
  // The Host header sent with these is a local one, so the 403 for evil.example can only come from
  // the host in the target. The other two are refused as bad requests, for the https scheme and
  // for the climbing path.
  const std::pair<std::string, int> refused[] = {
      {"http://evil.example/pages/about", 403}, {"https://127.0.0.1/pages/about", 400}, {origin + "/../secret.txt", 400}};
  for (const auto& [target, status] : refused) {
    RawSocket socket(server_->port());
    socket.send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    const std::string answer = socket.read_all(10s);
    EXPECT_EQ(raw_status(answer), status) << target;
    EXPECT_EQ(answer.find(kSecret), std::string::npos);
  }
}

// The reproduction of a page reloaded twice by one change of the configuration: the page is reloaded,
// and its new document, whose event stream starts from the moment the reload arrived, is not reloaded
// again. After an edit of the page, as before.
TEST_F(ServedBlog, AChangeOfTheConfigurationReloadsAnOpenPageOnce) {
  // Makes the page's output depend on the configuration; otherwise changing the author would give
  // the open page no reason to reload.
  scratch_.write_file("site/layouts/page.layout",
                      scratch_.files("site").at("layouts/page.layout") + "<p>{ site.config.user_config.author }</p>\n");
  // Lets the refresh for the layout edit finish first, so that its reload is not mistaken for one
  // caused by the changes below.
  ASSERT_EQ(client_->get("/__tarnel/sync").status, 200);
  const std::string config = read_config();
  const std::string page = scratch_.files("site").at("pages/about.epellum");
  const struct {
    const char* what;
    std::function<void(int)> change;
  } changes[] = {
      {"the configuration", [&](int round) {
         std::string edited = config;
         // Each round starts from the saved original, so the 11 characters of "Ada & Grace" are
         // still there to replace. The round number makes the new text differ from the previous
         // round's.
         edited.replace(edited.find("Ada & Grace"), 11, "Author " + std::to_string(round));
         scratch_.write_file("site/config.vkd", edited);
       }},
      {"the page", [&](int round) { scratch_.write_file("site/pages/about.epellum", page + "\nRound " + std::to_string(round) + "\n"); }},
  };
  for (const auto& change : changes) {
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(std::string(change.what) + " " + std::to_string(round));
      // Stands for the open page: its stream starts from the present, so earlier edits should not
      // make it reload.
      EventStream open(server_->port(), "/pages/about", now_ms());
      ASSERT_EQ(open.status(), 200);
      ASSERT_TRUE(open.next(10s).starts_with("event: refreshed"));  // in step with the server
      change.change(round);
      // The comparison is exact, so the event after the change must be the reload itself, with no
      // other event before it.
      ASSERT_EQ(open.next(20s), "event: reload\ndata: changed");
      // Taken as soon as the reload arrives and before the sync, as the moment when the new
      // document's navigation starts. A later time could hide a second reload.
      const double reloaded = now_ms();
      ASSERT_EQ(client_->get("/__tarnel/sync").status, 200);  // the refresh has ended
      EventStream again(server_->port(), "/pages/about", reloaded);
      // A first event of "refreshed" means the new document is up to date. A "reload" here would
      // be the second one for the same change.
      const std::string event = again.next(10s);
      EXPECT_TRUE(event.starts_with("event: refreshed")) << event;
    }
  }
}

// An open page is told which copied files changed, and not reloaded for them: its script decides.
TEST_F(ServedBlog, AnOpenPageIsToldWhichCopiedFilesChanged) {
  EventStream open(server_->port(), "/pages/about", now_ms());
  // Waiting for this first event before writing ensures that the stream is already being followed
  // when the files change.
  ASSERT_TRUE(open.next(10s).starts_with("event: refreshed"));
  scratch_.write_file("site/static/css/site.css", "body { color: teal }\n");
  scratch_.write_file("site/static/new.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n");
  ASSERT_EQ(client_->get("/__tarnel/sync").status, 200);
  std::string files;
  // The two files may be announced in one event or in several, so their lists are gathered until
  // both appear. The loop also ends on an event of another kind or when none comes within the
  // wait, which is 10 seconds for the first and 2 for later ones.
  for (std::string event = open.next(10s); event.starts_with("event: refreshed"); event = open.next(2s)) {
    EXPECT_EQ(event.find("reload"), std::string::npos);
    // Relies on each refreshed event having a "files" field: if it were missing, find would return
    // npos and substr would throw.
    files += event.substr(event.find("\"files\":"));
    if (files.find("/static/new.svg") != std::string::npos && files.find("/static/css/site.css") != std::string::npos) {
      break;
    }
  }
  // The quotes are part of the search, so the complete address must be listed, not merely a longer
  // one that contains it.
  EXPECT_NE(files.find("\"/static/css/site.css\""), std::string::npos) << files;
  EXPECT_NE(files.find("\"/static/new.svg\""), std::string::npos) << files;
}

}  // namespace
}  // namespace tarnel::serve_test
