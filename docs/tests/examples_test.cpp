// Every checked example of the README and of the user's guide does what the page shows: the files it lists
// are written into a scratch directory, its commands print what the page prints, and the files it shows
// after a build are byte for byte the ones the build wrote.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "markdown.h"

namespace tarnel::docs {
namespace {

struct ReadPage {
  std::string name;  // "README.md", "docs/guide/vkd.md"
  PageExamples read;
};

// Read once: the test list is made from them before any test runs.
const std::vector<ReadPage>& pages() {
  // The vector is never changed once made, so the pointers that find_example gives out stay valid
  // for the whole run.
  static const std::vector<ReadPage> read = [] {
    std::vector<ReadPage> all;
    for (const Page& page : markdown_pages(TARNEL_SOURCE_DIR, "docs/guide")) {
      all.push_back({page.name, read_examples(read_file(page.path), page.name)});
    }
    return all;
  }();
  return read;
}

// Points into pages() and owns nothing; both pointers are null when no example has the name.
struct Found {
  const ReadPage* page = nullptr;
  const Example* example = nullptr;
};

// Names are unique across the pages, so an example may start from one on another page.
Found find_example(const std::string& name) {
  for (const ReadPage& page : pages()) {
    for (const Example& example : page.read.examples) {
      // The first match in page order wins, so a name used twice always leads to the earlier
      // example.
      if (example.name == name) return {&page, &example};
    }
  }
  return {};
}

std::string at(const ReadPage& page, int line) { return page.name + ":" + std::to_string(line); }

// Writes the file and append blocks of `example` and, first, of every example it starts from.
void lay_files(const e2e::Scratch& scratch, const Example& example, std::set<std::string>& laid) {
  // Each example starts from at most one other, so meeting a name again means a loop: with a
  // from=b and b from=a, the third call tries to insert a once more and fails here instead of
  // recursing forever.
  ASSERT_TRUE(laid.insert(example.name).second) << example.name << " starts from itself through from=";
  if (!example.from.empty()) {
    const Found base = find_example(example.from);
    ASSERT_NE(base.example, nullptr) << example.name << " starts from the unknown example " << example.from;
    // The base goes first, so that the example's own blocks can overwrite its files or append to
    // them.
    lay_files(scratch, *base.example, laid);
    // A failed ASSERT only leaves the call it is in, so each level has to stop by itself.
    if (testing::Test::HasFatalFailure()) return;
  }
  // Blocks are laid in page order, which matters for append: it rewrites the file as its present
  // text plus the block, so the file has to come from an earlier block or from a base.
  for (const Block& block : example.blocks) {
    if (block.attributes.contains("file")) scratch.write_file(block.attributes.at("file"), block.content);
    if (block.attributes.contains("append")) {
      const std::string& path = block.attributes.at("append");
      scratch.write_file(path, read_file(scratch.path_of(path)) + block.content);
    }
  }
}

// Runs the block's commands one after another in the same scratch directory, so a later command
// sees what an earlier one wrote. Failed ASSERTs return from here only, and the caller must check
// for them.
void run_console(const e2e::Scratch& scratch, const std::string& where, const Block& block) {
  const std::vector<ConsoleStep> steps = console_steps(block.content);
  // Without this, a block with no commands would pass with nothing checked.
  ASSERT_FALSE(steps.empty()) << where << ": a console block without a \"$ \" command";
  for (const ConsoleStep& step : steps) {
    // Guards the access to the first argument and the begin() + 1 below.
    ASSERT_FALSE(step.arguments.empty()) << where << ": an empty command";
    ASSERT_EQ(step.arguments[0], "tarnel") << where << ": only tarnel commands are checked";
    const std::vector<std::string> arguments(step.arguments.begin() + 1, step.arguments.end());
    const e2e::RunResult result = scratch.run(arguments);
    ASSERT_EQ(result.harness_error, "");
    const std::string shown = testing::PrintToString(step.arguments);
    // Joining the streams loses no order between them, as the last check of this loop demands that
    // one of them is empty.
    EXPECT_EQ(result.out + result.err, step.expected) << where << ": " << shown;
    // A run prints on one stream only: success on standard output with status 0, else standard error and 1.
    EXPECT_EQ(result.exit_code, result.err.empty() ? 0 : 1) << where << ": " << shown;
    EXPECT_TRUE(result.out.empty() || result.err.empty()) << where << ": " << shown;
  }
}

// The parameter is the example's name rather than the example, which find_example looks up again
// when the test runs.
class CheckedExample : public testing::TestWithParam<std::string> {};

// Lays the files of the example and its bases, then walks its own blocks in page order: console
// blocks are run, output blocks are compared with the files on disk. Blocks of a base only supply
// files here; their commands and outputs belong to the base's own test.
TEST_P(CheckedExample, DoesWhatTheGuideShows) {
  const Found found = find_example(GetParam());
  ASSERT_NE(found.example, nullptr);
  e2e::Scratch scratch;
  std::set<std::string> laid;
  lay_files(scratch, *found.example, laid);
  if (HasFatalFailure()) return;

  // Files of the example's own blocks were written by lay_files; a later output block sees them built.
  bool built = false;
  for (const Block& block : found.example->blocks) {
    const std::string where = at(*found.page, block.line);
    if (block.language == "console") {
      run_console(scratch, where, block);
      if (HasFatalFailure()) return;
      // From here on no build is added, so an output block after a console block relies on the
      // page's own commands to have built the site.
      built = true;
    } else if (block.attributes.contains("output")) {
      // An example that shows output without any command gets one build of its own, always of
      // "site", so its files must lie below that directory.
      if (!built) {
        const e2e::RunResult result = scratch.run({"build", "site"});
        ASSERT_EQ(result, e2e::RunResult::success("Project at path \"site\" built.\n")) << where;
        built = true;
      }
      const std::string& path = block.attributes.at("output");
      ASSERT_TRUE(scratch.exists(path)) << where << ": the build wrote no " << path;
      EXPECT_EQ(read_file(scratch.path_of(path)), block.content) << where << ": " << path;
    }
  }
}

// The order matters: test_name uses a parameter's index as a position in this list.
std::vector<std::string> example_names() {
  std::vector<std::string> names;
  for (const ReadPage& page : pages()) {
    for (const Example& example : page.read.examples) names.push_back(example.name);
  }
  return names;
}

// "README_first_project", "pellum_pellum_blocks": the page's name below docs/guide, then the example's.
std::string page_and_name(const std::string& example) {
  const Found found = find_example(example);
  std::string page = found.page ? found.page->name : "unknown";
  if (page.starts_with("docs/guide/")) page.erase(0, std::string_view("docs/guide/").size());
  if (page.ends_with(".md")) page.resize(page.size() - 3);
  std::string name = page + "_" + example;
  // Test names may not hold slashes, dots or dashes: example "a-b" of docs/guide/vkd.md becomes
  // "vkd_a_b". The cast is needed because isalnum is undefined for negative char values.
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

std::string test_name(const testing::TestParamInfo<std::string>& info) {
  // A name used twice (reported by AreWellFormedAndEachChecksSomething) gets its position, so that the
  // test list can still be made.
  const std::vector<std::string> names = example_names();
  const std::string name = page_and_name(info.param);
  // Compares the finished names, so "a-b" and "a_b" on one page count as a clash too. The first
  // keeps the plain name; a second one at index 7 gets "_7" added.
  for (std::size_t i = 0; i < info.index; ++i) {
    if (page_and_name(names[i]) == name) return name + "_" + std::to_string(info.index);
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Guide, CheckedExample, testing::ValuesIn(example_names()), test_name);

// Checks the pages themselves without running anything: the problems met while reading, unique
// names, bases that exist, known fence words, and something to check in every example.
TEST(GuideExamples, AreWellFormedAndEachChecksSomething) {
  bool any = false;
  std::set<std::string> seen;
  for (const ReadPage& page : pages()) {
    for (const std::string& problem : page.read.problems) ADD_FAILURE() << problem;
    std::set<std::string> earlier_here;
    for (const Example& example : page.read.examples) {
      any = true;
      const std::string where = at(page, example.line);
      EXPECT_TRUE(seen.insert(example.name).second) << where << ": the name " << example.name
                                                    << " is used twice";
      if (!example.from.empty()) {
        const Found base = find_example(example.from);
        EXPECT_NE(base.example, nullptr) << where << ": " << example.from << " is no example";
        // Order counts only within a page, which is read from top to bottom; a base on another
        // page may stand anywhere. Comparing addresses works because pages() hands out the same
        // vector each time.
        if (base.page == &page) {
          EXPECT_TRUE(earlier_here.contains(example.from)) << where << ": " << example.from
                                                           << " comes later on the same page";
        }
      }
      // Added only after the check above, so an example that starts from itself fails it too.
      earlier_here.insert(example.name);
      bool checks = false;
      for (const Block& block : example.blocks) {
        checks = checks || block.language == "console" || block.attributes.contains("output");
        // The other tests look up just these three words, so a misspelled one would otherwise be
        // skipped in silence.
        for (const auto& [attribute, value] : block.attributes) {
          EXPECT_TRUE(attribute == "file" || attribute == "append" || attribute == "output")
              << at(page, block.line) << ": unknown fence word " << attribute;
        }
      }
      EXPECT_TRUE(checks) << where << ": the example " << example.name
                          << " shows no command and no output, so nothing of it is checked";
    }
  }
  // Without examples CheckedExample has no instances and the loops above check nothing, so an
  // empty set has to fail here.
  EXPECT_TRUE(any) << "no checked example found in the README or in docs/guide of " << TARNEL_SOURCE_DIR;
}

TEST(GuideExamples, ReadsMarkersFencesAndConsoleSteps) {
  const PageExamples read = read_examples(
      "Intro\n"
      "```sh\nnot part of any example\n```\n"
      "<!-- example: first -->\n"
      "```vkd file=site/config.vkd\n\"dist_dir\" >~< \"public\"\n```\n"
      "```console\n$ tarnel test site\nProject at path \"site\" with 0 files tested.\n\n$ tarnel version\n"
      "Tarnel v.0.2.1\n```\n"
      "<!-- end example -->\n"
      "```text\nignored again\n```\n"
      "<!-- example: second from=first -->\n"
      "```html output=site/public/index.html\n<p>x</p>\n```\n",
      "page.md");
  EXPECT_EQ(read.problems, std::vector<std::string>{});
  ASSERT_EQ(read.examples.size(), 2u);
  const auto& first = read.examples[0];
  EXPECT_EQ(first.name, "first");
  ASSERT_EQ(first.blocks.size(), 2u);
  EXPECT_EQ(first.blocks[0].language, "vkd");
  EXPECT_EQ(first.blocks[0].attributes.at("file"), "site/config.vkd");
  EXPECT_EQ(first.blocks[0].content, "\"dist_dir\" >~< \"public\"\n");
  // Lines count from 1 and a block's line is its opening fence, here the sixth line of the text
  // above.
  EXPECT_EQ(first.blocks[0].line, 6);
  const std::vector<ConsoleStep> steps = console_steps(first.blocks[1].content);
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0].arguments, (std::vector<std::string>{"tarnel", "test", "site"}));
  // The blank line before the next command separates the steps and is not part of the expected
  // output.
  EXPECT_EQ(steps[0].expected, "Project at path \"site\" with 0 files tested.\n");
  EXPECT_EQ(steps[1].expected, "Tarnel v.0.2.1\n");
  // The second example has no end marker; the end of the page closes it, and that is no problem.
  EXPECT_EQ(read.examples[1].from, "first");
  EXPECT_EQ(read.examples[1].blocks[0].attributes.at("output"), "site/public/index.html");

  const PageExamples broken =
      read_examples("<!-- example: a b c -->\n```vkd oops\n```\n```text\nnever closed\n", "docs/guide/x.md");
  EXPECT_EQ(broken.problems,
            (std::vector<std::string>{
                "docs/guide/x.md:1: an example marker is <!-- example: NAME [from=OTHER] -->",
                "docs/guide/x.md:2: a fence word other than the language is NAME=VALUE",
                "docs/guide/x.md:4: the fenced block is never closed"}));
}

}  // namespace
}  // namespace tarnel::docs
