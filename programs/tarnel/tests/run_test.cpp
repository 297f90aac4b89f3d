/*
 * Checks the whole path from an argument list to the resulting text, with handlers that touch no
 * project. Each case goes through outcome, which calls run and flattens success or failure into
 * one prefixed string, so a table of arguments and expected strings covers both. The tables pin
 * down which command wins, which path it gets, and which failures stop it before a handler runs.
 */
#include "tarnel/cli/run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnel::cli {
namespace {

/// Handlers that only tell which of them ran, and with which path.
ProjectHandlers recording_handlers() {
  ProjectHandlers handlers;
  // The path is put between parentheses so that an empty one still shows, as "build()".
  handlers.clean = [](const std::string& path) -> TarnelResult<std::string> { return "clean(" + path + ")"; };
  handlers.build = [](const std::string& path) -> TarnelResult<std::string> { return "build(" + path + ")"; };
  handlers.test = [](const std::string& path) -> TarnelResult<std::string> { return "test(" + path + ")"; };
  return handlers;
}

/// "ok: TEXT" or "error: DISPLAY TEXT".
std::string outcome(const std::vector<std::string>& process_arguments,
                    const ProjectHandlers& handlers = recording_handlers()) {
  const TarnelResult<std::string> result = run(process_arguments, handlers);
  return result ? "ok: " + *result : "error: " + result.error().display();
}

// Includes the "ok: " prefix because it is compared with what outcome returns, not with the bare
// help text.
constexpr const char* kUsage =
    "ok: -c --clean clean DATA  cleans a Tarnel project\n"
    "-b --build build DATA  builds a Tarnel project\n"
    "-v --version version   displays version information\n"
    "-t --test test DATA    tests whether a Tarnel project can be built\n"
    "-h --help help         displays usage information";

struct RunCase {
  std::vector<std::string> arguments;  // program name included
  const char* expected;
};

void expect_outcomes(const std::vector<RunCase>& cases) {
  // Comparing a std::string with a C string compares contents. The arguments are printed because
  // all cases fail at this same line.
  for (const RunCase& c : cases) EXPECT_EQ(outcome(c.arguments), c.expected) << testing::PrintToString(c.arguments);
}

// Each of the two commands is tried as a bare word, a long flag and a single letter.
TEST(CliRun, AnswersVersionAndHelpInEveryForm) {
  expect_outcomes({
      {{"tarnel", "version"}, "ok: Tarnel v.0.2.1"},
      {{"tarnel", "--version"}, "ok: Tarnel v.0.2.1"},
      {{"tarnel", "-v"}, "ok: Tarnel v.0.2.1"},
      {{"tarnel", "help"}, kUsage},
      {{"tarnel", "--help"}, kUsage},
      {{"tarnel", "-h"}, kUsage},
  });
}

TEST(CliRun, RunsTheFirstCommandOfTheFixedOrderWithItsFirstPath) {
  // Position on the command line doesn't decide: clean goes before build, build before test and
  // version, and version before help. So "-hv" answers version although h comes first. For a
  // command given twice the first path counts, also when the forms differ, as in "-b a --build b".
  // A lone "-" selects nothing and doesn't disturb the command after it, and an empty path is
  // passed on as data.
  expect_outcomes({
      {{"tarnel", "build", "site"}, "ok: build(site)"},
      {{"tarnel", "-t", "site/"}, "ok: test(site/)"},
      {{"tarnel", "--clean", "../a b"}, "ok: clean(../a b)"},
      {{"tarnel", "version", "build", "site"}, "ok: build(site)"},
      {{"tarnel", "help", "version"}, "ok: Tarnel v.0.2.1"},
      {{"tarnel", "-hv"}, "ok: Tarnel v.0.2.1"},
      {{"tarnel", "test", "t", "build", "b"}, "ok: build(b)"},
      {{"tarnel", "help", "test", "t", "build", "b", "clean", "c"}, "ok: clean(c)"},
      {{"tarnel", "build", "a", "build", "b"}, "ok: build(a)"},
      {{"tarnel", "-b", "a", "--build", "b"}, "ok: build(a)"},
      {{"tarnel", "-", "version"}, "ok: Tarnel v.0.2.1"},
      {{"tarnel", "build", ""}, "ok: build()"},
      {{"tarnel", "build", "caf\xC3\xA9"}, "ok: build(caf\xC3\xA9)"},
  });
}

TEST(CliRun, EndsWithTheUnrecognizedMessageWhenNoCommandIsGiven) {
  const char* expected = "error: Unrecognized argument(s).\nUse the \"--help\" flag.";
  // The first two cases stop at the size check in run. The ones with "-" parse without error and
  // end here because no command was selected.
  expect_outcomes({
      {{}, expected},
      {{"tarnel"}, expected},
      {{"tarnel", "-"}, expected},
      {{"tarnel", "-", "-"}, expected},
  });
}

TEST(CliRun, WrapsArgumentFailuresAsToviErrors) {
  // Declared names aren't taken as data: "build help" fails for want of a path instead of building
  // "help", and in "-bt" the letter t doesn't serve as data for b. A bare "--" is reported as an
  // argument with an empty name.
  expect_outcomes({
      {{"tarnel", "build"}, "error: Tovi error: \"Unexpected end of token stream.\""},
      {{"tarnel", "build", "help"}, "error: Tovi error: \"Expected data for argument \\\"build\\\"!\""},
      {{"tarnel", "-bt"}, "error: Tovi error: \"Expected data for argument \\\"b\\\"!\""},
      {{"tarnel", "build", "site", "extra"}, "error: Tovi error: \"Unrecognized argument: \\\"extra\\\"\""},
      {{"tarnel", "--"}, "error: Tovi error: \"Unrecognized argument: \\\"\\\"\""},
      {{"tarnel", "-x"}, "error: Tovi error: \"Could not find argument for letter \\\"x\\\"!\""},
      // A later failure wins over an earlier command: nothing runs when the parse fails.
      {{"tarnel", "version", "--nope"}, "error: Tovi error: \"Unrecognized argument: \\\"nope\\\"\""},
  });
}

TEST(CliRun, RefusesArgumentsThatAreNotUtf8) {
  const char* refused = "error: Arguments must be valid UTF-8 text.";
  // The check runs before the parse and looks at every argument after the program name, so even
  // "version" is refused when a later argument is malformed.
  expect_outcomes({
      {{"tarnel", "\xFF"}, refused},
      {{"tarnel", "build", "caf\xE9"}, refused},        // Latin-1
      {{"tarnel", "build", "\xC0\xAF"}, refused},       // overlong "/"
      {{"tarnel", "build", "\xED\xA0\x80"}, refused},   // surrogate
      {{"tarnel", "version", "\xE6\x97"}, refused},     // cut short
      {{"/opt/t\xE9/tarnel", "version"}, "ok: Tarnel v.0.2.1"},  // the program name is not looked at
  });
}

TEST(CliRun, PassesHandlerFailuresOnUnchanged) {
  // Only build is replaced. Its I/O error must come out under its own "I/O error" label, not
  // wrapped as a Tovi error like the parse failures.
  ProjectHandlers handlers = recording_handlers();
  handlers.build = [](const std::string&) -> TarnelResult<std::string> {
    return fail(TarnelError::io("No such file or directory (os error 2)"));
  };
  EXPECT_EQ(outcome({"tarnel", "build", "site"}, handlers),
            "error: I/O error: \"No such file or directory (os error 2)\"");
}

}  // namespace
}  // namespace tarnel::cli
