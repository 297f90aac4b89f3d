// How building a project fails: the one text on standard error for each class of fault, exit status 1,
// and, for every fault found before writing starts, an output directory that was never made.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "e2e/site_projects.h"

namespace tarnel::e2e {
namespace {

// A project with one page that builds; each case breaks one thing in it.
const FileTree kBase = {
    {"site/config.vkd", "\"dist_dir\" >~< \"public\"\n"},
    {"site/index.epellum", page("Home", "page", "<3 Hi\nText")},
    {"site/layouts/page.layout", "<main>{ page.content }</main>\n"},
};

constexpr const char* kWithPosts = "\"dist_dir\" >~< \"public\"\n\"iter_content\" >~< [\"posts\"]\n";

// File contents that stand for something other than a file.
const std::string kGone = "<taken away from the base>";
const std::string kEmptyDirectory = "<an empty directory>";

struct FailureCase {
  const char* what;
  FileTree files;   // written over the base, relative to the scratch directory
  std::string err;  // standard error without its line break; "{scratch}" is the scratch directory
};

std::string with_scratch(std::string text, const Scratch& scratch) {
  for (std::size_t at; (at = text.find("{scratch}")) != std::string::npos;) {
    text.replace(at, 9, scratch.path());
  }
  return text;
}

void set_up(const Scratch& scratch, const FailureCase& c) {
  for (const auto& [path, content] : merged(kBase, c.files)) {
    if (content == kEmptyDirectory) {
      scratch.make_directory(path);
    } else if (content != kGone) {
      scratch.write_file(path, with_scratch(content, scratch));
    }
  }
}

RunResult failed(const std::string& err) { return RunResult::failure(err + "\n"); }

// `build` and `test` both report the fault, and neither leaves anything on disk.
void expect_build_fails(const FailureCase& c, const std::vector<std::string>& commands = {"build", "test"}) {
  SCOPED_TRACE(c.what);
  Scratch scratch;
  set_up(scratch, c);
  const auto before = scratch.entries();
  for (const std::string& command : commands) {
    EXPECT_EQ(scratch.run({command, "site"}), failed(with_scratch(c.err, scratch))) << command;
    EXPECT_EQ(scratch.entries(), before) << command;
  }
}

TEST(SiteFailures, ConfigurationFaultsStopEveryCommand) {
  const FailureCase cases[] = {
      {"missing", {{"site/config.vkd", kGone}}, R"e(I/O error: "No such file or directory (os error 2)")e"},
      {"a directory", {{"site/config.vkd", kEmptyDirectory}}, R"e(I/O error: "Is a directory (os error 21)")e"},
      {"not UTF-8",
       {{"site/config.vkd", "\"dist_dir\" >~< \"p\xFF\"\n"}},
       R"(I/O error: "stream did not contain valid UTF-8")"},
      {"empty", {{"site/config.vkd", ""}}, R"(VKD error: "The supplied string cannot be empty.")"},
      {"blank", {{"site/config.vkd", " \n\t\n  \n"}}, R"(VKD error: "Token stream cannot be empty.")"},
      {"no dist_dir",
       {{"site/config.vkd", "# the key is case-sensitive\n\"Dist_dir\" >~< \"public\"\n"}},
       R"(VKD error: "missing field `dist_dir`")"},
      {"dist_dir a list",
       {{"site/config.vkd", "\"dist_dir\" >~< [\"public\"]\n"}},
       R"(VKD error: "invalid type: sequence, expected a string")"},
      {"user_config a number",
       {{"site/config.vkd", "\"dist_dir\" >~< \"p\"\n\"user_config\" >~< | \"k\" >~< 5 |\n"}},
       R"(VKD error: "invalid type: integer `5`, expected a string")"},
      {"dist_dir twice",
       {{"site/config.vkd", "\"dist_dir\" >~< \"a\"\n\"dist_dir\" >~< \"b\"\n"}},
       R"(VKD error: "duplicate field `dist_dir`")"},
  };
  for (const FailureCase& c : cases) expect_build_fails(c, {"build", "test", "clean"});
}

TEST(SiteFailures, AnIterationDirectoryMayHoldOnlyNamesWithAnExtension) {
  const FailureCase cases[] = {
      {"file without extension",
       {{"site/config.vkd", kWithPosts}, {"site/posts/a.epellum", page("A", "page")}, {"site/posts/README", "r"}},
       R"(Could not get "OsStr" for path "site/posts/README"!)"},
      {"subdirectory",
       {{"site/config.vkd", kWithPosts}, {"site/posts/drafts/b.epellum", page("B", "page")}},
       R"(Could not get "OsStr" for path "site/posts/drafts"!)"},
      {"hidden file",
       {{"site/config.vkd", kWithPosts}, {"site/posts/.keep", ""}},
       R"(Could not get "OsStr" for path "site/posts/.keep"!)"},
  };
  for (const FailureCase& c : cases) expect_build_fails(c);
}

TEST(SiteFailures, DataFaults) {
  const FailureCase cases[] = {
      {"empty data directory", {{"site/data", kEmptyDirectory}}, R"(The "data" directory cannot be empty.)"},
      {"no vkd file in data",
       {{"site/data/links.txt", "x"}, {"site/data/sub/links.vkd.bak", "x"}},
       R"(The "data" directory cannot be empty.)"},
      {"a file named data",
       {{"site/data", "\"items\" >~< [ | \"name\" >~< \"a\" | ]\n"}},
       R"(The "data" directory cannot be empty.)"},
      {"number in items",
       {{"site/data/links.vkd", "\"items\" >~< [ | \"name\" >~< 1 | ]\n"}},
       R"(VKD error: "invalid type: integer `1`, expected a string")"},
      {"items missing", {{"site/data/links.vkd", "\"links\" >~< \"none\"\n"}}, R"(VKD error: "missing field `items`")"},
      {"data file not UTF-8", {{"site/data/links.vkd", "\xC3("}}, R"(I/O error: "stream did not contain valid UTF-8")"},
      // Data files are read before any page, so the broken body below is never reached.
      {"data before pages",
       {{"site/data/links.vkd", "\"items\" >~< \"x\"\n"}, {"site/index.epellum", page("Home", "page", ">(%[x")}},
       R"(VKD error: "invalid type: string \"x\", expected a sequence")"},
  };
  for (const FailureCase& c : cases) expect_build_fails(c);
}

TEST(SiteFailures, PageFaults) {
  const FailureCase cases[] = {
      {"body does not parse",
       {{"site/index.epellum", page("Home", "page", "Go >(%[home")}},
       R"(Pellum error: "Unexpected end of token stream.")"},
      {"front matter lacks a key",
       {{"site/index.epellum", "\"title\" >~< \"T\"\n\"description\" >~< \"D\"\n(^-^)\nText"}},
       R"(Pellum error: "missing field `layout`")"},
      {"front matter not VKD",
       {{"site/index.epellum", "Just prose.\n(^-^)\nText"}},
       R"(Pellum error: "Unexepected character at position \"0\"!")"},
      {"three pieces",
       {{"site/index.epellum", page("Home", "page", "a\n(^-^)\nb")}},
       R"(Pellum error: "Could not deserialize string.")"},
      {"only separators",
       {{"site/index.epellum", "(^-^)\n \n(^-^)\n"}},
       R"(Pellum error: "Could not deserialize string.")"},
      {"page not UTF-8", {{"site/pages/bad.epellum", "\xFF"}}, R"(I/O error: "stream did not contain valid UTF-8")"},
      // The listed directory lies outside the project, so its pages have no place in the output.
      {"page outside the project",
       {{"site/config.vkd", "\"dist_dir\" >~< \"public\"\n\"iter_content\" >~< [\"{scratch}/elsewhere\"]\n"},
        {"elsewhere/a.epellum", page("A", "page", "Text")}},
       R"(String prefix error: "prefix not found")"},
      // The body is rendered before the page's place is worked out.
      {"outside the project and broken",
       {{"site/config.vkd", "\"dist_dir\" >~< \"public\"\n\"iter_content\" >~< [\"{scratch}/elsewhere\"]\n"},
        {"elsewhere/a.epellum", page("A", "page", "see [x]")}},
       R"(Pellum error: "Expected an inline element.")"},
  };
  for (const FailureCase& c : cases) expect_build_fails(c);
}

TEST(SiteFailures, LayoutFaults) {
  const FailureCase cases[] = {
      {"layout missing",
       {{"site/layouts/page.layout", kGone}, {"site/layouts/other.layout", "x"}},
       R"e(I/O error: "No such file or directory (os error 2)")e"},
      {"no layouts directory",
       {{"site/layouts/page.layout", kGone}},
       R"e(I/O error: "No such file or directory (os error 2)")e"},
      {"layout not UTF-8",
       {{"site/layouts/page.layout", "<main>\xFF</main>"}},
       R"(I/O error: "stream did not contain valid UTF-8")"},
      {"compile error",
       {{"site/layouts/page.layout", "<main>\n  {{ endif }}</main>\n"}},
       R"(Templating error: "Failed to parse the template (line 2, column 5). Reason: Found a closing endif or else )"
       R"(which doesn't match with a preceding if.")"},
      {"unknown value",
       {{"site/layouts/page.layout", "<main>{ page.nope }</main>\n"}},
       R"(Templating error: "Encountered rendering error on line 1, column 13. Reason: Failed to find value 'nope' )"
       R"(from path 'page.nope'. Available values at this level are 'content', 'data', 'url'")"},
      {"unescaped brace in a style sheet",
       {{"site/layouts/page.layout", "<style>\nbody { margin: 0 }\n</style>"}},
       R"(Templating error: "Encountered rendering error on line 2, column 7. Reason: Failed to find value )"
       R"('margin: 0' from path 'margin: 0'. Available values at this level are 'data', 'page', 'site'")"},
      {"data without a data directory",
       {{"site/layouts/page.layout", "{ data.links }"}},
       R"(Templating error: "Encountered rendering error on line 1, column 7. Reason: Failed to find value 'links' )"
       R"(from path 'data.links'.")"},
      // Every other way a layout fails to render, each seen alike by `build` and `test`.
      {"a loop over an object",
       {{"site/layouts/page.layout", "<main>{{ for x in page }}{{ endfor }}</main>"}},
       R"(Templating error: "Encountered rendering error on line 1, column 18. Reason: Expected an array for path )"
       R"('page' but found a non-iterable value.")"},
      {"an unknown formatter",
       {{"site/layouts/page.layout", "<main>{ page.url | bogus }</main>"}},
       R"(Templating error: "Encountered rendering error on line 1, column 19. Reason: Tried to call an unknown )"
       R"(formatter 'bogus'")"},
      {"an unknown template",
       {{"site/layouts/page.layout", "<main>{{ call other with page }}</main>"}},
       R"(Templating error: "Encountered rendering error on line 1, column 14. Reason: Tried to call an unknown )"
       R"(template 'other'")"},
      {"a loop keyword outside a loop",
       {{"site/layouts/page.layout", "<main>{ @index }</main>"}},
       R"(Templating error: "Used @index outside of a foreach block.")"},
      {"an object printed",
       {{"site/layouts/page.layout", "<main>{ page.data }</main>"}},
       R"(Templating error: "Expected a printable value but found array or object.")"},
      {"an object printed through a formatter",
       {{"site/layouts/page.layout", "<main>{ page.data | unescaped }</main>"}},
       R"(Templating error: "Call to value formatter \"unescaped\" on line 1, column 20 failed. Reason: Expected a )"
       R"(printable value but found array or object.")"},
      {"a failing call of the layout itself",
       {{"site/layouts/page.layout", "<main>{{ call page with page }}</main>"}},
       R"(Templating error: "Call to sub-template \"page\" on line 1, column 14 failed. Reason: Encountered )"
       R"(rendering error on line 1, column 24. Reason: Failed to find value 'page' from path 'page'. Available )"
       R"(values at this level are 'content', 'data', 'url'")"},
  };
  for (const FailureCase& c : cases) expect_build_fails(c);
}

TEST(SiteFailures, FaultsAreReportedInTheOrderTheBuildMeetsThem) {
  // One project broken in four places: its iteration listing, its data, a page body and that page's
  // layout. Each repair uncovers the next fault, and nothing is written until the last one is made.
  Scratch scratch;
  scratch.copy_fixture("four_faults", "site");
  const struct {
    const char* repaired;
    const char* content;  // nullptr: the file is removed
    RunResult expected;
  } steps[] = {
      {"site/posts/NOTES", nullptr, failed(R"(VKD error: "missing field `items`")")},
      {"site/data/nav.vkd", "\"items\" >~< [ | \"name\" >~< \"Home\" | ]\n",
       failed(R"(Pellum error: "Expected a token of type \"CloseSquare\"!")")},
      {"site/pages/a.epellum", "\"title\" >~< \"A\" \"layout\" >~< \"post\" \"description\" >~< \"D\"\n(^-^)\nGo home.",
       failed(R"e(I/O error: "No such file or directory (os error 2)")e")},
      {"site/layouts/post.layout", "{ page.content }", RunResult::success("Project at path \"site\" built.\n")},
  };
  EXPECT_EQ(scratch.run({"build", "site"}), failed(R"(Could not get "OsStr" for path "site/posts/NOTES"!)"));
  for (const auto& step : steps) {
    EXPECT_FALSE(scratch.exists("site/public"));
    SCOPED_TRACE(step.repaired);
    if (step.content == nullptr) {
      std::filesystem::remove(scratch.path_of(step.repaired));
    } else {
      scratch.write_file(step.repaired, step.content);
    }
    EXPECT_EQ(scratch.run({"build", "site"}), step.expected);
  }
  EXPECT_EQ(scratch.files("site/public"), (FileTree{{"pages/a/index.html", "<p>Go home.</p>"},
                                                    {"posts/first/index.html", "<main><p>Fine.</p></main>\n"}}));
}

// Nested directories, all with the same long name, reaching further than the longest path the system
// accepts: the walk meets a directory it cannot open, also when run as root. Made and removed through
// directory descriptors, since the deep paths cannot be used.
class OverlongChain {
 public:
  explicit OverlongChain(const std::string& parent) : parent_(parent) {
    int fd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; level < kDepth && fd >= 0; ++level) {
      const int made = mkdirat(fd, kName.c_str(), 0777);
      const int next = made == 0 ? openat(fd, kName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
      close(fd);
      fd = next;
    }
    if (fd < 0) ADD_FAILURE() << "cannot make the overlong chain below " << parent;
    if (fd >= 0) close(fd);
  }

  ~OverlongChain() {
    std::vector<int> fds{open(parent_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    while (fds.size() < static_cast<std::size_t>(kDepth) && fds.back() >= 0) {
      fds.push_back(openat(fds.back(), kName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    for (std::size_t level = fds.size(); level-- > 0;) {
      if (fds[level] >= 0) {
        unlinkat(fds[level], kName.c_str(), AT_REMOVEDIR);
        close(fds[level]);
      }
    }
  }

  OverlongChain(const OverlongChain&) = delete;
  OverlongChain& operator=(const OverlongChain&) = delete;

  /// The first directory of the chain that the system refuses to open, as reached from `shown`: the
  /// first path that leaves no room for the terminating NUL within PATH_MAX bytes.
  static std::string first_refused(std::string shown) {
    do shown += "/" + kName;
    while (shown.size() < PATH_MAX);
    return shown;
  }

 private:
  static constexpr int kDepth = 24;
  inline static const std::string kName = std::string(200, 'd');
  std::string parent_;
};

TEST(SiteFailures, AWalkThatCannotOpenADirectoryIsAWalkError) {
  const std::string too_long = ": File name too long (os error 36)\"\n";
  {
    Scratch scratch;
    scratch.write(kBase);
    OverlongChain chain(scratch.path_of("site"));
    EXPECT_EQ(scratch.run({"build", "site"}), RunResult::failure("Walk error: \"IO error for operation on " +
                                                                 OverlongChain::first_refused("site") + too_long));
    EXPECT_FALSE(scratch.exists("site/public"));
  }
  {
    // "data" links to a directory outside the project: the content walk passes the link over, the walk
    // of the data files goes through it.
    Scratch scratch;
    scratch.write(merged(kBase, {{"shared/links.vkd", "\"items\" >~< [ | \"name\" >~< \"a\" | ]\n"}}));
    scratch.make_link("site/data", "../shared");
    OverlongChain chain(scratch.path_of("shared"));
    EXPECT_EQ(scratch.run({"test", "site"}), RunResult::failure("Walk error: \"IO error for operation on " +
                                                                OverlongChain::first_refused("site/data") + too_long));
  }
}

// Copying comes after every page is written, so its failures leave the pages behind.
TEST(CopyFailures, AMissingEntryFailsAfterThePagesAndEarlierEntries) {
  Scratch scratch;
  scratch.write(
      merged(kBase, {{"site/config.vkd",
                      "\"dist_dir\" >~< \"public\"\n\"copy_files\" >~< [\"robots.txt\", \"missing\", \"more.txt\"]\n"},
                     {"site/robots.txt", "r\n"},
                     {"site/more.txt", "m\n"}}));
  EXPECT_EQ(scratch.run({"build", "site"}),
            RunResult::failure("The following path could not be processed: \"site/missing\"!\n"));
  EXPECT_EQ(scratch.files("site/public"),
            (FileTree{{"index.html", "<main><h1> Hi</h1><p>Text</p></main>\n"}, {"robots.txt", "r\n"}}));
}

TEST(CopyFailures, ASecondBuildRewritesThePagesThenStopsAtTheFirstCopiedFile) {
  Scratch scratch;
  copy_blog(scratch);
  ASSERT_EQ(scratch.run({"build", "site"}), RunResult::success("Project at path \"site\" built.\n"));
  // The changed post shows in its own page and in the front page's list; the stale front page is rewritten.
  scratch.write_file("site/posts/first.epellum", page("First post", "post", "Changed."));
  scratch.write_file("site/public/index.html", "stale");
  FileTree expected = blog_output(scratch);
  expected["posts/first/index.html"] = "<title>First post</title>\n<article><p>Changed.</p></article>\n\n";
  std::string& front = expected["index.html"];
  front.replace(front.find("(The first)"), 11, "(About First post)");

  // The directory is listed whole before anything is copied, in the system's order.
  const bool css_first = scratch.listing_order("site/static").front() == "css";
  const std::string first_copied = css_first ? "site/public/static/css/site.css" : "site/public/static/logo.txt";
  EXPECT_EQ(scratch.run({"build", "site"}), failed("Filesystem error: \"Path \\\"" + first_copied + "\\\" exists\""));
  EXPECT_EQ(scratch.files("site/public"), expected);

  ASSERT_EQ(scratch.run({"clean", "site"}).exit_code, 0);
  EXPECT_EQ(scratch.run({"build", "site"}), RunResult::success("Project at path \"site\" built.\n"));
}

TEST(CopyFailures, WithoutPagesThereIsNoOutputDirectoryToCopyInto) {
  for (const char* entry : {"robots.txt", "static"}) {
    SCOPED_TRACE(entry);
    Scratch scratch;
    scratch.write(
        {{"site/config.vkd", "\"dist_dir\" >~< \"public\"\n\"copy_files\" >~< [\"" + std::string(entry) + "\"]\n"},
         {"site/robots.txt", "r\n"},
         {"site/static/a.css", "a\n"}});
    EXPECT_EQ(scratch.run({"build", "site"}),
              RunResult::failure("Filesystem error: \"No such file or directory (os error 2)\"\n"));
    EXPECT_FALSE(scratch.exists("site/public"));
  }
}

}  // namespace
}  // namespace tarnel::e2e
