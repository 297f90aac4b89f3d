// The tarnel program seen from outside: what it prints, where, and with which exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/harness.h"

namespace tarnel::e2e {
namespace {

constexpr const char* kUsage =
    "-c --clean clean DATA  cleans a Tarnel project\n"
    "-b --build build DATA  builds a Tarnel project\n"
    "-v --version version   displays version information\n"
    "-t --test test DATA    tests whether a Tarnel project can be built\n"
    "-h --help help         displays usage information\n";

// This goes to standard error with status 1, unlike the usage text, which is a success on standard
// output.
constexpr const char* kUnrecognized = "Unrecognized argument(s).\nUse the \"--help\" flag.\n";

class Cli : public testing::Test {
 protected:
  RunResult tarnel(const std::vector<std::string>& arguments, const RunOptions& options = {}) const {
    return scratch_.run(arguments, options);
  }

  Scratch scratch_;
};

struct CliCase {
  std::vector<std::string> arguments;
  RunResult expected;
};

// GoogleTest finds this overload by argument-dependent lookup. It prints the arguments alone,
// because a failed comparison already shows both results.
void PrintTo(const CliCase& c, std::ostream* os) { *os << testing::PrintToString(c.arguments); }

// With both "help" and "version" given, version wins whatever the order suggests, and a lone "-"
// is skipped.
TEST_F(Cli, PrintsUsageAndVersionInEveryForm) {
  const CliCase cases[] = {
      {{"help"}, RunResult::success(kUsage)},
      {{"--help"}, RunResult::success(kUsage)},
      {{"-h"}, RunResult::success(kUsage)},
      {{"version"}, RunResult::success("Tarnel v.0.2.1\n")},
      {{"--version"}, RunResult::success("Tarnel v.0.2.1\n")},
      {{"-v"}, RunResult::success("Tarnel v.0.2.1\n")},
      {{"help", "version"}, RunResult::success("Tarnel v.0.2.1\n")},
      {{"-", "-h", "-"}, RunResult::success(kUsage)},
  };
  for (const CliCase& c : cases) EXPECT_EQ(tarnel(c.arguments), c.expected) << testing::PrintToString(c);
  EXPECT_EQ(scratch_.entries(), std::vector<std::string>{});  // nothing written anywhere
}

// Since a lone "-" is skipped, {"-", "-"} leaves nothing to act on and must end exactly like an
// empty command line.
TEST_F(Cli, AsksForHelpWhenNoCommandIsGiven) {
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{{}, {"-"}, {"-", "-"}}) {
    EXPECT_EQ(tarnel(arguments), RunResult::failure(kUnrecognized)) << testing::PrintToString(arguments);
  }
}

// The raw literals keep each backslash as printed, and the ordinary "\n" joined to them adds the
// real line end. An argument error beats a valid command: {"version", "bogus"} fails without
// printing the version. "--build=site" is looked up whole, with no split at "=", and "--" is an
// option with an empty name.
TEST_F(Cli, ReportsArgumentFailuresAsQuotedToviErrors) {
  const CliCase cases[] = {
      {{"build"}, RunResult::failure(R"(Tovi error: "Unexpected end of token stream.")" "\n")},
      {{"build", "help"}, RunResult::failure(R"(Tovi error: "Expected data for argument \"build\"!")" "\n")},
      {{"build", "clean"}, RunResult::failure(R"(Tovi error: "Expected data for argument \"build\"!")" "\n")},
      {{"-bt"}, RunResult::failure(R"(Tovi error: "Expected data for argument \"b\"!")" "\n")},
      {{"build", "site", "extra"}, RunResult::failure(R"(Tovi error: "Unrecognized argument: \"extra\"")" "\n")},
      {{"--"}, RunResult::failure(R"(Tovi error: "Unrecognized argument: \"\"")" "\n")},
      {{"--nope"}, RunResult::failure(R"(Tovi error: "Unrecognized argument: \"nope\"")" "\n")},
      {{"--build=site"}, RunResult::failure(R"(Tovi error: "Unrecognized argument: \"build=site\"")" "\n")},
      {{"-x"}, RunResult::failure(R"(Tovi error: "Could not find argument for letter \"x\"!")" "\n")},
      {{"version", "bogus"}, RunResult::failure(R"(Tovi error: "Unrecognized argument: \"bogus\"")" "\n")},
  };
  for (const CliCase& c : cases) EXPECT_EQ(tarnel(c.arguments), c.expected) << testing::PrintToString(c);
}

TEST_F(Cli, EscapesTheUnrecognizedArgumentInsideTheQuotedMessage) {
  const CliCase cases[] = {
      {{"a\"b"}, RunResult::failure(R"(Tovi error: "Unrecognized argument: \"a\"b\"")" "\n")},
      {{"a\\b"}, RunResult::failure(R"(Tovi error: "Unrecognized argument: \"a\\b\"")" "\n")},
      {{"a\tb"}, RunResult::failure(R"(Tovi error: "Unrecognized argument: \"a\tb\"")" "\n")},
      {{"a\nb"}, RunResult::failure(R"(Tovi error: "Unrecognized argument: \"a\nb\"")" "\n")},
      {{"a\rb"}, RunResult::failure(R"(Tovi error: "Unrecognized argument: \"a\rb\"")" "\n")},
      {{"bell\x07"}, RunResult::failure(R"(Tovi error: "Unrecognized argument: \"bell\u{7}\"")" "\n")},
      {{"e\xCC\x81"}, RunResult::failure(R"(Tovi error: "Unrecognized argument: \"e\u{301}\"")" "\n")},
      {{"caf\xC3\xA9"}, RunResult::failure("Tovi error: \"Unrecognized argument: \\\"caf\xC3\xA9\\\"\"\n")},
      {{"it's"}, RunResult::failure(R"(Tovi error: "Unrecognized argument: \"it's\"")" "\n")},
      {{"--\x7f"}, RunResult::failure(R"(Tovi error: "Unrecognized argument: \"\u{7f}\"")" "\n")},
      {{"-\x07"}, RunResult::failure(R"(Tovi error: "Could not find argument for letter \"\u{7}\"!")" "\n")},
  };
  for (const CliCase& c : cases) EXPECT_EQ(tarnel(c.arguments), c.expected) << testing::PrintToString(c);
}

// Clean is picked before test, and build or test before version or help. For a repeated command
// the first data counts, so {"build", "a", "build", "b"} acts on "a".
TEST_F(Cli, DispatchOrderBeatsCommandLineOrder) {
  // Each run must behave exactly like the command that the fixed order picks from it.
  const struct {
    std::vector<std::string> given;
    std::vector<std::string> behaves_like;
  } cases[] = {
      {{"version", "build", "site"}, {"build", "site"}},
      {{"help", "test", "site"}, {"test", "site"}},
      {{"test", "a", "clean", "b"}, {"clean", "b"}},
      {{"build", "a", "build", "b"}, {"build", "a"}},
      {{"-v", "-b", "site"}, {"build", "site"}},
  };
  for (const auto& c : cases) {
    const RunResult given = tarnel(c.given);
    // Both runs share one scratch directory, which starts empty, so the named projects do not
    // exist and the second run meets the same state as the first.
    EXPECT_EQ(given, tarnel(c.behaves_like)) << testing::PrintToString(c.given);
    // Equality alone would also hold if both command lines wrongly ended in the version output.
    EXPECT_NE(given, tarnel({"version"})) << testing::PrintToString(c.given);
    // Two runs killed by the same signal would compare equal, so a crash has to be ruled out
    // separately.
    EXPECT_EQ(given.signal, 0);
  }
}

// FF can occur nowhere in UTF-8, E9 at the end of "caf" starts a sequence that never continues,
// and ED A0 80 would encode the surrogate D800. The last case shows that a valid command in front
// does not rescue the run.
TEST_F(Cli, RefusesArgumentsThatAreNotUtf8) {
  const std::vector<std::string> cases[] = {{"\xFF"}, {"build", "caf\xE9"}, {"version", "\xED\xA0\x80"}};
  for (const std::vector<std::string>& arguments : cases) {
    EXPECT_EQ(tarnel(arguments), RunResult::failure("Arguments must be valid UTF-8 text.\n"))
        << testing::PrintToString(arguments);
  }
}

// The numbers are Linux errno values. The broken pipe case also proves that the program does not
// die of SIGPIPE: the harness starts it with the default action, so an unprotected program would
// end by signal instead of with status 1.
TEST_F(Cli, ExitsWithOneWhenTheSuccessTextCannotBeWritten) {
  const struct {
    Stream out;
    const char* err;
  } cases[] = {
      {Stream::Closed, "I/O error: \"Bad file descriptor (os error 9)\"\n"},
      {Stream::DevFull, "I/O error: \"No space left on device (os error 28)\"\n"},
      {Stream::BrokenPipe, "I/O error: \"Broken pipe (os error 32)\"\n"},
  };
  for (const auto& c : cases) {
    for (const char* command : {"version", "help"}) {
      // Only the captured mode fills the result's output, so standard output compares as empty
      // here, as failure() expects.
      EXPECT_EQ(tarnel({command}, RunOptions().with_out(c.out)), RunResult::failure(c.err)) << command;
    }
  }
}

// The error stream itself is broken, so no message can be collected and the exit status is the
// only evidence left. The three runs cover a missing command, a failed argument parse, and a
// success text whose own error report fails as well.
TEST_F(Cli, ExitsWithOneWhenTheErrorCannotBeWritten) {
  for (Stream err : {Stream::Closed, Stream::DevFull, Stream::BrokenPipe}) {
    EXPECT_EQ(tarnel({}, RunOptions().with_err(err)), RunResult::failure(""));
    EXPECT_EQ(tarnel({"build"}, RunOptions().with_err(err)), RunResult::failure(""));
    EXPECT_EQ(tarnel({"version"}, RunOptions().with_out(err).with_err(err)), RunResult::failure(""));
  }
}

}  // namespace
}  // namespace tarnel::e2e
