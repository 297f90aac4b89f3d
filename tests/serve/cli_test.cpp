// tarnel-serve's command line: its options and their failures, how it ends, and the one-shot check
// that prints every failure in the form editors' problem matchers read.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "e2e/harness.h"
#include "serve/http_client.h"
#include "serve/serve_process.h"

namespace tarnel::serve_test {
namespace {

// Runs the server program in a scratch directory of its own per test and checks its exit status,
// its two output streams and the files it leaves. Runs that end by themselves go through
// run_program and come back as one RunResult; runs that keep serving are held by ServeProcess,
// which must be waited for before its port is used and is then stopped to read the exit status.
// Where failures of a project are checked, the expected text mostly comes from running the main
// program's "test" command on the same project, so the two programs are held to the same wording.
e2e::RunResult serve(const e2e::Scratch& scratch, const std::vector<std::string>& arguments) {
  return e2e::run_program(serve_binary(), arguments, scratch.path());
}

// Drops at most one line feed, so that a message captured whole can be compared with a line
// already split off. Text without a final line feed, the empty text included, comes back as it
// was.
std::string without_final_line_feed(std::string text) {
  if (text.ends_with('\n')) text.pop_back();
  return text;
}

// Probes by binding the loopback address and closing again at once, so the answer holds for that
// moment and reserves nothing. When socket() fails, bind fails on the -1 as well and the port
// counts as taken.
bool port_is_free(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool free = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return free;
}

TEST(ServeCommandLine, HelpAndVersionAnswerOnStandardOutput) {
  e2e::Scratch scratch;
  const e2e::RunResult help = serve(scratch, {"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.err, "");
  // Looks for each word by itself, so the help may be reworded or laid out anew as long as these
  // names stay in it.
  for (const char* word : {"tarnel-serve", "PROJECT", "--port", "--bind", "--check", "--version"}) {
    EXPECT_NE(help.out.find(word), std::string::npos) << word << " missing from " << help.out;
  }
  const e2e::RunResult version = serve(scratch, {"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.err, "");
  // The version is written out here and has to change together with the program's.
  EXPECT_NE(version.out.find("0.2.1"), std::string::npos) << version.out;
}

TEST(ServeCommandLine, UsageFaultsAreStatus2WithAMessage) {
  e2e::Scratch scratch;
  // A real project under "site" makes sure that status 2 comes from the arguments: a project that
  // does not exist gives status 1, as the next test shows.
  scratch.copy_fixture("blog", "site");
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{},
                                             {"--frobnicate", "site"},
                                             {"site", "--frobnicate"},
                                             {"-x", "site"},
                                             {"site", "--port"},
                                             {"site", "--bind"},
                                             {"--check"},
                                             {"site", "other"}}) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    const e2e::RunResult result = serve(scratch, arguments);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err, "");
  }
}

TEST(ServeCommandLine, AMissingProjectIsOneMessageAndStatus1) {
  e2e::Scratch scratch;
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"nowhere"}, {"nowhere", "--port", "0"}, {"--check", "nowhere"}}) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    const e2e::RunResult result = serve(scratch, arguments);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    // Exactly one line feed means one line of message, with no usage text after it.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_NE(result.err.find("nowhere"), std::string::npos) << result.err;
  }
}

TEST(ServeCommandLine, InterruptAndTerminateEndItWithStatus0) {
  e2e::Scratch scratch;
  scratch.copy_fixture("blog", "site");
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    // Port 0 lets the system choose a free port, so tests can run side by side; server.port() is
    // the port to connect to.
    ServeProcess server(scratch.path(), {"site", "--port", "0"});
    ASSERT_TRUE(server.wait_until_ready()) << server.describe();
    // A page is fetched first, so the signal reaches a server that has already answered a request.
    EXPECT_EQ(HttpClient(server.port()).get("/").status, 200);
    EXPECT_EQ(server.stop(signal), 0) << server.describe();
  }
  // Not even a listener in the middle of its event stream holds it up.
  ServeProcess server(scratch.path(), {"site", "--port", "0"});
  ASSERT_TRUE(server.wait_until_listening()) << server.describe();
  RawSocket listener(server.port());
  listener.send("GET /__tarnel/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  // Waits up to ten seconds for the blank line that ends the response headers, so that the signal
  // comes while the event stream is open.
  listener.read_until("\r\n\r\n", std::chrono::seconds(10));
  EXPECT_EQ(server.stop(SIGTERM), 0) << server.describe();
  // The first half guards the second: with a wrong project path, the absence of "public" would
  // prove nothing.
  EXPECT_TRUE(scratch.exists("site") && !scratch.exists("site/public")) << "it wrote an output directory";
}

TEST(ServeCommandLine, DefaultsTo127001AndPort4747) {
  // The default port cannot be swapped for a free one here, so a machine where something else
  // holds it skips the test.
  if (!port_is_free(4747)) GTEST_SKIP() << "port 4747 is taken on this machine";
  e2e::Scratch scratch;
  scratch.copy_fixture("blog", "site");
  ServeProcess server(scratch.path(), {"site"});
  ASSERT_TRUE(server.wait_until_listening()) << server.describe();
  EXPECT_EQ(server.first_line(), "Serving \"site\" at http://127.0.0.1:4747/");
  // A second server on the same port cannot listen: it says so and fails instead of serving nothing.
  const e2e::RunResult second = serve(scratch, {"site"});
  EXPECT_NE(second.exit_code, 0);
  EXPECT_NE(second.err, "");
  // Status 0 here also shows that the first server outlived the second one's failed start.
  EXPECT_EQ(server.stop(), 0);
}

TEST(ServeCommandLine, CheckOfAProjectThatBuildsCountsItsPages) {
  e2e::Scratch scratch;
  scratch.copy_fixture("blog", "site");
  const e2e::RunResult tested = scratch.run({"test", "site"});
  // Establishes that the build accepts the fixture, so a failure below belongs to the check.
  ASSERT_EQ(tested.exit_code, 0);
  // The whole result is compared, and the option must work on either side of the project.
  EXPECT_EQ(serve(scratch, {"--check", "site"}), e2e::RunResult::success("site: 4 pages, no errors\n"));
  EXPECT_EQ(serve(scratch, {"site", "--check"}), e2e::RunResult::success("site: 4 pages, no errors\n"));
  EXPECT_FALSE(scratch.exists("site/public"));
}

// Each failure line is FILE, then LINE:COL where the language gives them, then exactly the build's text.
TEST(ServeCommandLine, CheckPrintsTheBuildsFailureFirstThenTheOtherPagesFailures) {
  e2e::Scratch scratch;
  scratch.copy_fixture("blog", "site");
  // Outside the iterated folder: a page there fails the listing every page reads, so nothing goes on.
  scratch.write({{"pages/untitled.epellum", "\"layout\" >~< \"post\"\n\"description\" >~< \"no title\"\n"},
                 {"pages/broken.epellum", "\"title\" >~< \"B\"\n\"layout\" >~< \"broken\"\n\"description\" >~< \"d\"\n"},
                 {"layouts/broken.layout", "<p>\n{{ if page.data.title }}never closed\n"}},
                "site");
  // What `tarnel` reports for each fault alone, by removing the others one at a time.
  const std::string first = without_final_line_feed(scratch.run({"test", "site"}).err);
  ASSERT_FALSE(first.empty());
  const e2e::RunResult check = serve(scratch, {"--check", "site"});
  EXPECT_EQ(check.exit_code, 1);
  EXPECT_EQ(check.out, "");
  std::vector<std::string> lines;
  // Splits the text into lines without their line feeds. For "a\nb\n" the start moves 0, 2, 4 and
  // stops at the size, so no empty third line appears; a last line without a line feed is taken to
  // the end of the text.
  for (std::size_t at = 0; at < check.err.size();) {
    const std::size_t end = check.err.find('\n', at);
    lines.push_back(check.err.substr(at, end - at));
    at = end == std::string::npos ? check.err.size() : end + 1;
  }
  // Must stop the test when it fails, since the lines are indexed below.
  ASSERT_EQ(lines.size(), 2u) << check.err;
  const std::string untitled = "site/pages/untitled.epellum";
  const std::string layout = "site/layouts/broken.layout";
  // The test does not fix which of the two faults the build meets first; it reads that from the
  // message and derives the expected order from it.
  const bool untitled_first = first.find("missing field `title`") != std::string::npos;
  // The file part is lazy, so it ends at the first ":LINE:COL: ". In "f:1:1: text 2:3: more" the
  // groups are "f", ":1:1" and "text 2:3: more", and positions inside the message stay in the
  // message.
  const std::regex with_position("^(.*?)(:[0-9]+:[0-9]+): (.*)$");
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(lines[i]);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[i], match, with_position));
    EXPECT_EQ(match[1].str(), (i == 0) == untitled_first ? untitled : layout);
    if (i == 0) {
      EXPECT_EQ(match[3].str(), first);
    }
  }
  // The second line's text is what the build prints once the first fault is gone.
  std::filesystem::remove(scratch.path_of(untitled_first ? untitled : "site/pages/broken.epellum"));
  const std::string second = without_final_line_feed(scratch.run({"test", "site"}).err);
  // Compares the end of the line, because the build's text carries no file and position prefix.
  EXPECT_TRUE(lines[1].ends_with(": " + second)) << second;
}

// A page of the iterated folder fails the listing that every page reads: one failure, said once.
TEST(ServeCommandLine, CheckPrintsAFailureEveryPageSharesOnce) {
  e2e::Scratch scratch;
  scratch.copy_fixture("blog", "site");
  scratch.write_file("site/posts/untitled.epellum", "\"layout\" >~< \"post\"\n\"description\" >~< \"no title\"\n");
  // Keeps its final line feed, so the comparison below covers all of standard error and a second
  // line would fail it.
  const std::string expected = scratch.run({"test", "site"}).err;
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(serve(scratch, {"--check", "site"}), e2e::RunResult::failure("site/posts/untitled.epellum:1:1: " + expected));
}

// Each line at the place where the fix goes, as the language server places it: the front-matter line
// that names a layout there is none of, the line and column where Pellum stopped in a body, and a
// layout's render failure once at the layout, however many pages fail there.
TEST(ServeCommandLine, CheckPrintsEachFailureWhereItIsFixed) {
  e2e::Scratch scratch;
  scratch.copy_fixture("blog", "site");
  scratch.write({{"pages/a.epellum", "\"title\" >~< \"A\"\n\"layout\" >~< \"nope\"\n\"description\" >~< \"d\"\n"},
                 {"pages/b.epellum", "\"title\" >~< \"B\"\n\"layout\" >~< \"bad\"\n\"description\" >~< \"d\"\n(^-^)\nfine\n"},
                 {"pages/c.epellum", "\"title\" >~< \"C\"\n\"layout\" >~< \"bad\"\n\"description\" >~< \"d\"\n(^-^)\nfine\n"},
                 {"pages/d.epellum", "\"title\" >~< \"D\"\n\"layout\" >~< \"bad\"\n\"description\" >~< \"d\"\n(^-^)\nok then bad (paren\n"},
                 {"layouts/bad.layout", "<p>\n{ page.nope }</p>\n"},
                 // A layout failing one way for one page and another way for the other: both places.
                 {"pages/e.epellum", "\"title\" >~< \"E\"\n\"layout\" >~< \"two\"\n\"description\" >~< \"d\"\n"
                                     "\"user_config\" >~< | \"x\" >~< \"y\" |\n(^-^)\nfine\n"},
                 {"pages/f.epellum", "\"title\" >~< \"F\"\n\"layout\" >~< \"two\"\n\"description\" >~< \"d\"\n(^-^)\nfine\n"},
                 {"layouts/two.layout", "{{ if page.data.user_config }}{ page.nope }{{ else }}\n{ page.other }{{ endif }}\n"}},
                "site");
  const e2e::RunResult check = serve(scratch, {"--check", "site"});
  EXPECT_EQ(check.exit_code, 1);
  // A multiset ignores the order of the lines but keeps duplicates, so reporting bad.layout once
  // for b and again for c would fail the test.
  std::multiset<std::string> places;
  for (std::size_t at = 0; at < check.err.size();) {
    const std::size_t end = check.err.find('\n', at);
    const std::string line = check.err.substr(at, end - at);
    // Cuts at the first colon followed by a space. The colons inside FILE:LINE:COL are followed by
    // digits, so the place stays whole.
    places.insert(line.substr(0, line.find(": ")));
    at = end == std::string::npos ? check.err.size() : end + 1;
  }
  EXPECT_EQ(places, (std::multiset<std::string>{"site/pages/a.epellum:2:15", "site/pages/d.epellum:5:13",
                                                "site/layouts/bad.layout:2:8", "site/layouts/two.layout:1:38",
                                                "site/layouts/two.layout:2:8"}))
      << check.err;
}

TEST(ServeCommandLine, ABindingOthersCanReachIsOneWarningLine) {
  e2e::Scratch scratch;
  scratch.copy_fixture("blog", "site");
  for (const auto& [address, warned] : {std::pair<const char*, bool>{"0.0.0.0", true}, {"127.0.0.1", false}}) {
    SCOPED_TRACE(address);
    ServeProcess server(scratch.path(), {"site", "--port", "0", "--bind", address});
    ASSERT_TRUE(server.wait_until_ready()) << server.describe();
    const std::string err = server.err();
    if (warned) {
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
      EXPECT_NE(err.find(std::string(address) + " is reachable from other machines"), std::string::npos) << err;
      EXPECT_NE(err.find("drafts"), std::string::npos) << err;
    } else {
      EXPECT_EQ(err, "");
    }
    EXPECT_EQ(server.stop(), 0) << server.describe();
  }
}

// --new DIR with the program installed in a prefix of its own, the starter beside it as the package lays
// it out: PREFIX/bin/tarnel-serve and PREFIX/share/tarnel/starter.
class NewProject : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.make_directory("prefix/bin");
    scratch_.make_directory("prefix/share/tarnel");
    // The program runs from this copy, so the starter it finds is the one beside it in the prefix,
    // which a test can remove without touching the example site.
    std::filesystem::copy_file(serve_binary(), scratch_.path_of("prefix/bin/tarnel-serve"));
    std::filesystem::copy(TARNEL_EXAMPLE_SITE, scratch_.path_of("prefix/share/tarnel/starter"),
                          std::filesystem::copy_options::recursive);
    // Removes output that a build may have left in the example site; when there is none, this does
    // nothing.
    std::filesystem::remove_all(scratch_.path_of("prefix/share/tarnel/starter/public"));
    scratch_.make_directory("work");
  }
  e2e::RunResult run(const std::vector<std::string>& arguments) {
    // The working directory is "work", so a relative name such as "my-site" ends up there, apart
    // from the prefix.
    return e2e::run_program(scratch_.path_of("prefix/bin/tarnel-serve"), arguments, scratch_.path_of("work"));
  }
  e2e::Scratch scratch_;
};

TEST_F(NewProject, CopiesTheStarterIntoANewDirectoryAndServesIt) {
  // The launcher swaps the program that ServeProcess starts for the installed copy. The shell gets
  // the copy's path as $0 and the usual binary as $1; shift drops the latter, and $@ is then --new
  // my-site --port 0. Because exec replaces the shell, the signal from stop() reaches the server
  // itself and the exit status is the server's own.
  ServeProcess server(scratch_.path_of("work"), {"--new", "my-site", "--port", "0"},
                      {"/bin/sh", "-c", "shift; exec \"$0\" \"$@\"", scratch_.path_of("prefix/bin/tarnel-serve")});
  ASSERT_TRUE(server.wait_until_ready()) << server.describe();
  EXPECT_EQ(server.first_line(), "Serving \"my-site\" at http://127.0.0.1:" + std::to_string(server.port()) + "/");
  EXPECT_EQ(server.err(), "Made \"my-site\" from the starter site.\n");
  EXPECT_EQ(scratch_.files("work/my-site"), scratch_.files("prefix/share/tarnel/starter"));
  HttpClient client(server.port());
  const Response front = client.get("/");
  EXPECT_EQ(front.status, 200);
  // The link to the starter's style sheet shows that the page came from the copied site.
  EXPECT_NE(front.body.find("/static/css/site.css"), std::string::npos);
  EXPECT_EQ(server.stop(), 0) << server.describe();
  // --check on a new project checks it.
  EXPECT_EQ(run({"--new", "checked", "--check"}).exit_code, 0);
  // The new directory stays after the check has ended.
  EXPECT_TRUE(scratch_.exists("work/checked/config.vkd"));
}

TEST_F(NewProject, RefusesAnythingThatExistsAndAMissingParentWritingNothing) {
  scratch_.make_directory("work/folder");
  scratch_.write_file("work/folder/mine.txt", "mine");
  scratch_.write_file("work/file", "mine");
  // Taken before the refused runs and compared after them, so a file added to or lost from "work"
  // shows up.
  const auto before = scratch_.files("work");
  const std::pair<const char*, std::string> cases[] = {
      {"folder", "tarnel-serve: \"folder\" already exists; --new makes a new project directory.\n"},
      {"file", "tarnel-serve: \"file\" already exists; --new makes a new project directory.\n"},
      {"missing/site", "tarnel-serve: cannot make \"missing/site\": its parent directory does not exist.\n"},
  };
  for (const auto& [directory, message] : cases) {
    SCOPED_TRACE(directory);
    EXPECT_EQ(run({"--new", directory, "--port", "0"}), e2e::RunResult::failure(message));
  }
  EXPECT_EQ(scratch_.files("work"), before);
  EXPECT_FALSE(scratch_.exists("work/missing"));
  // Without the starter beside it, nothing is made either.
  std::filesystem::remove_all(scratch_.path_of("prefix/share/tarnel/starter"));
  // The name is unused and its parent exists, so the missing starter is the one reason left to
  // fail.
  const e2e::RunResult uninstalled = run({"--new", "my-site"});
  EXPECT_EQ(uninstalled.exit_code, 1);
  EXPECT_NE(uninstalled.err.find("the starter site is not installed"), std::string::npos) << uninstalled.err;
  EXPECT_FALSE(scratch_.exists("work/my-site"));
}

}  // namespace
}  // namespace tarnel::serve_test
