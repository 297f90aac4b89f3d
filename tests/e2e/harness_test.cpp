// The harness itself: later tests trust its file listings and its stream modes.
#include "e2e/harness.h"

#include <gtest/gtest.h>

#include <csignal>

namespace tarnel::e2e {
namespace {

// The two listings differ on purpose: entries shows the empty directory as "empty/", while files
// would omit it. Byte order puts "copied/" before "copied/a.txt", so a directory precedes its
// contents.
TEST(E2eHarness, WritesCopiesAndListsFileTrees) {
  Scratch scratch;
  scratch.write({{"site/config.vkd", "a = 1\n"}, {"site/posts/hello.epellum", "x"}});
  scratch.make_directory("site/empty");
  scratch.copy_fixture("harness_sample", "site/copied");

  EXPECT_EQ(scratch.entries("site"),
            (std::vector<std::string>{"config.vkd", "copied/", "copied/a.txt", "copied/nested/",
                                      "copied/nested/deeper/", "copied/nested/deeper/b.txt", "empty/", "posts/",
                                      "posts/hello.epellum"}));
  EXPECT_EQ(scratch.files("site/copied"),
            (FileTree{{"a.txt", "top level\n"}, {"nested/deeper/b.txt", "two\nlines\n"}}));
  EXPECT_TRUE(scratch.exists("site/empty"));
  EXPECT_FALSE(scratch.exists("site/dist"));
}

// The space in "sub dir" shows that the directory is passed on unsplit. cat returns at once
// because its input is empty; with an inherited terminal it could wait.
TEST(E2eHarness, RunsInTheWorkingDirectoryWithStdinFromDevNull) {
  Scratch scratch;
  scratch.make_directory("sub dir");
  const RunResult result =
      run_program("/bin/sh", {"-c", "pwd; cat; echo to-err >&2"}, scratch.path_of("sub dir"));
  EXPECT_EQ(result.out, scratch.path_of("sub dir") + "\n");
  EXPECT_EQ(result.err, "to-err\n");
  EXPECT_EQ(result.exit_code, 0);
}

TEST(E2eHarness, GivesTheChildBrokenOrMissingStreamsWithDefaultSigpipe) {
  Scratch scratch;
  const auto sh = [&](const char* script, RunOptions options) {
    return run_program("/bin/sh", {"-c", script}, scratch.path(), options);
  };
  // A child that does not ignore SIGPIPE dies of it, so the program under test must ignore it itself.
  const RunResult broken = sh("echo x", RunOptions().with_out(Stream::BrokenPipe));
  // The shell's write raises SIGPIPE before it can report an error, so the result has a signal and
  // no exit status.
  EXPECT_EQ(broken.signal, SIGPIPE) << testing::PrintToString(broken);

  // The first echo fails on the full device, which makes the shell run the second. That one
  // succeeds, so the status is 0.
  const RunResult full = sh("echo x || echo failed >&2", RunOptions().with_out(Stream::DevFull));
  EXPECT_EQ(full.exit_code, 0);
  // The shell may add a message of its own, so only the marker word is searched for.
  EXPECT_NE(full.err.find("failed"), std::string::npos);

  // A closed descriptor has no entry under /proc/self/fd. The answer goes to standard error, since
  // standard output is the stream being removed.
  const RunResult closed = sh("if [ -e /proc/self/fd/1 ]; then echo open >&2; else echo closed >&2; fi",
                              RunOptions().with_out(Stream::Closed));
  EXPECT_EQ(closed.err, "closed\n");
}

// The exec failure travels back as an errno through the status pipe and becomes the message text,
// while the child itself exits with 127.
TEST(E2eHarness, ReportsAProgramThatCannotBeStarted) {
  Scratch scratch;
  const RunResult result = run_program(scratch.path_of("missing"), {}, scratch.path());
  EXPECT_NE(result.harness_error.find("No such file or directory"), std::string::npos) << result.harness_error;
  EXPECT_EQ(result.exit_code, 127);
}

}  // namespace
}  // namespace tarnel::e2e
