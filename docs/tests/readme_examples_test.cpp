// Every checked example of the user's guide does what the guide shows: the files it lists are written
// into a scratch directory, its commands print what the guide prints, and the files it shows after a
// build are byte for byte the ones the build wrote.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "readme.h"

namespace tarnel::docs {
namespace {

// Opened in binary so that line ends reach the comparisons unchanged. A file that cannot be opened
// gives an empty string and no error: lay_files relies on that for an append to a new file, and a
// caller to whom a missing file matters must ask for it first.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

// The guide is read and parsed on the first call and kept until the process ends, so the pointers
// find_example hands out stay valid in every test.
const ReadmeExamples& readme() {
  static const ReadmeExamples examples = read_examples(read_file(TARNEL_README));
  return examples;
}

// The first example of that name wins. The result is null for an unknown name, which both callers
// turn into a fatal failure.
const Example* find_example(const std::string& name) {
  for (const Example& example : readme().examples) {
    if (example.name == name) return &example;
  }
  return nullptr;
}

std::string at(const Block& block) { return "README line " + std::to_string(block.line); }

// Writes the file and append blocks of `example` and, first, of every example it starts from.
void lay_files(const e2e::Scratch& scratch, const Example& example) {
  // The base is laid first so that the example's own blocks can replace or extend its files. With
  // c from b and b from a, the order is a, b, c; the chain has to end in an example without a
  // base.
  if (!example.from.empty()) {
    const Example* base = find_example(example.from);
    ASSERT_NE(base, nullptr) << example.name << " starts from the unknown example " << example.from;
    lay_files(scratch, *base);
  }
  for (const Block& block : example.blocks) {
    if (block.attributes.contains("file")) scratch.write_file(block.attributes.at("file"), block.content);
    if (block.attributes.contains("append")) {
      const std::string& path = block.attributes.at("append");
      // The file is written anew as its old text plus the block: "a\n" followed by an append of
      // "b\n" becomes "a\nb\n". Since blocks are taken in guide order, an append sees the file and
      // append blocks above it.
      scratch.write_file(path, read_file(scratch.path_of(path)) + block.content);
    }
  }
}

// Runs the commands of one block in order in the same scratch directory, so a command finds what
// the ones before it left there.
void run_console(const e2e::Scratch& scratch, const Block& block) {
  const std::vector<ConsoleStep> steps = console_steps(block.content);
  // Without this a block with no prompt would run nothing and pass.
  ASSERT_FALSE(steps.empty()) << at(block) << ": a console block without a \"$ \" command";
  for (const ConsoleStep& step : steps) {
    // Has to come before the next check, which reads the first argument.
    ASSERT_FALSE(step.arguments.empty()) << at(block) << ": an empty command";
    ASSERT_EQ(step.arguments[0], "tarnel") << at(block) << ": only tarnel commands are checked";
    const std::vector<std::string> arguments(step.arguments.begin() + 1, step.arguments.end());
    const e2e::RunResult result = scratch.run(arguments);
    ASSERT_EQ(result.harness_error, "");
    const std::string shown = testing::PrintToString(step.arguments);
    // The two streams can be joined without caring about their order because one of them must be
    // empty, as checked below. These checks are not fatal, so one failing step still reports all
    // its differences and the later steps run.
    EXPECT_EQ(result.out + result.err, step.expected) << at(block) << ": " << shown;
    // A run prints on one stream only: success on standard output with status 0, else standard error and 1.
    EXPECT_EQ(result.exit_code, result.err.empty() ? 0 : 1) << at(block) << ": " << shown;
    EXPECT_TRUE(result.out.empty() || result.err.empty()) << at(block) << ": " << shown;
  }
}

class ReadmeExample : public testing::TestWithParam<std::string> {};

TEST_P(ReadmeExample, DoesWhatTheGuideShows) {
  const Example* example = find_example(GetParam());
  ASSERT_NE(example, nullptr);
  // Each test has its own directory and sees no files of other examples, which is why lay_files
  // writes the bases again.
  e2e::Scratch scratch;
  lay_files(scratch, *example);
  // A fatal assertion in a helper returns from that helper only, so the test has to ask before it
  // goes on.
  if (HasFatalFailure()) return;

  // Files of the example's own blocks were written by lay_files; a later output block sees them built.
  bool built = false;
  for (const Block& block : example->blocks) {
    if (block.language == "console") {
      run_console(scratch, block);
      if (HasFatalFailure()) return;
      // Once a console block has run, the output blocks are compared with what its commands left,
      // and no build is added.
      built = true;
    } else if (block.attributes.contains("output")) {
      if (!built) {
        // An example that shows output before any console block gets one build of "site", shared
        // by its later output blocks.
        const e2e::RunResult result = scratch.run({"build", "site"});
        ASSERT_EQ(result, e2e::RunResult::success("Project at path \"site\" built.\n")) << at(block);
        built = true;
      }
      const std::string& path = block.attributes.at("output");
      // Existence is checked first because read_file gives an empty string for a missing file,
      // which would equal an empty block.
      ASSERT_TRUE(scratch.exists(path)) << at(block) << ": the build wrote no " << path;
      EXPECT_EQ(read_file(scratch.path_of(path)), block.content) << at(block) << ": " << path;
    }
  }
}

std::vector<std::string> example_names() {
  std::vector<std::string> names;
  for (const Example& example : readme().examples) names.push_back(example.name);
  return names;
}

// Test names may hold only letters, digits and underscores and must be unique, so "a-b" and "a b",
// which both become "a_b", cannot stand side by side. The cast keeps isalnum defined for bytes
// above 127.
std::string test_name(const testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Readme, ReadmeExample, testing::ValuesIn(example_names()), test_name);

TEST(ReadmeExamples, AreWellFormedAndEachChecksSomething) {
  for (const std::string& problem : readme().problems) ADD_FAILURE() << problem;
  EXPECT_FALSE(readme().examples.empty()) << "no checked example found in " << TARNEL_README;

  std::set<std::string> seen;
  for (const Example& example : readme().examples) {
    // The set grows along with the loop, so a base that first appears further down the guide is
    // not in it yet and fails the check below.
    EXPECT_TRUE(seen.insert(example.name).second) << "README line " << example.line << ": the name "
                                                  << example.name << " is used twice";
    if (!example.from.empty()) {
      EXPECT_TRUE(seen.contains(example.from)) << "README line " << example.line << ": " << example.from
                                               << " is not an earlier example";
    }
    bool checks = false;
    for (const Block& block : example.blocks) {
      checks = checks || block.language == "console" || block.attributes.contains("output");
      for (const auto& [attribute, value] : block.attributes) {
        // The other tests only look for the words they know, so a misspelt one would otherwise be
        // skipped without notice.
        EXPECT_TRUE(attribute == "file" || attribute == "append" || attribute == "output")
            << at(block) << ": unknown fence word " << attribute;
      }
    }
    EXPECT_TRUE(checks) << "README line " << example.line << ": the example " << example.name
                        << " shows no command and no output, so nothing of it is checked";
  }
}

TEST(ReadmeExamples, ReadsMarkersFencesAndConsoleSteps) {
  const ReadmeExamples read = read_examples(
      "Intro\n"
      "```sh\nnot part of any example\n```\n"
      "<!-- example: first -->\n"
      "```vkd file=site/config.vkd\n\"dist_dir\" >~< \"public\"\n```\n"
      "```console\n$ tarnel test site\nProject at path \"site\" with 0 files tested.\n\n$ tarnel version\n"
      "Tarnel v.0.2.1\n```\n"
      "<!-- end example -->\n"
      "```text\nignored again\n```\n"
      "<!-- example: second from=first -->\n"
      "```html output=site/public/index.html\n<p>x</p>\n```\n");
  EXPECT_EQ(read.problems, std::vector<std::string>{});
  ASSERT_EQ(read.examples.size(), 2u);
  const Example& first = read.examples[0];
  EXPECT_EQ(first.name, "first");
  ASSERT_EQ(first.blocks.size(), 2u);
  EXPECT_EQ(first.blocks[0].language, "vkd");
  EXPECT_EQ(first.blocks[0].attributes.at("file"), "site/config.vkd");
  EXPECT_EQ(first.blocks[0].content, "\"dist_dir\" >~< \"public\"\n");
  EXPECT_EQ(first.blocks[0].line, 6);
  const std::vector<ConsoleStep> steps = console_steps(first.blocks[1].content);
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0].arguments, (std::vector<std::string>{"tarnel", "test", "site"}));
  // The blank line before the next prompt is not part of the expected output, which keeps a single
  // line end.
  EXPECT_EQ(steps[0].expected, "Project at path \"site\" with 0 files tested.\n");
  EXPECT_EQ(steps[1].expected, "Tarnel v.0.2.1\n");
  EXPECT_EQ(read.examples[1].from, "first");
  EXPECT_EQ(read.examples[1].blocks[0].attributes.at("output"), "site/public/index.html");

  // A marker with extra words, a fence word without a value and a fence left open: reading goes on
  // after a problem, so all three are collected.
  const ReadmeExamples broken = read_examples("<!-- example: a b c -->\n```vkd oops\n```\n```text\nnever closed\n");
  EXPECT_EQ(broken.problems.size(), 3u);
}

}  // namespace
}  // namespace tarnel::docs
