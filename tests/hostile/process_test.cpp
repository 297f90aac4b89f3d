// The project commands when their one text cannot be written, and what a failed build leaves behind.
#include <filesystem>
#include <string>
#include <vector>

#include "hostile_test.h"

namespace tarnel::hostile {
namespace {

using e2e::RunOptions;
using e2e::RunResult;
using e2e::Stream;

// Two pages and one copied file. The layout prints nothing but the page's address, so the content
// of a built page shows which page it came from.
const e2e::FileTree kSite = {
    {"site/config.vkd", "\"dist_dir\" >~< \"dist\" \"copy_files\" >~< [\"robots.txt\"]"},
    {"site/index.epellum", std::string(kFrontMatter)},
    {"site/about.epellum", std::string(kFrontMatter)},
    {"site/layouts/page.layout", "{ page.url }"},
    {"site/robots.txt", "robots"},
};

// about.epellum becomes a directory with an index.html, while index.epellum stays at the top.
const e2e::FileTree kBuilt = {{"about/index.html", "/about"}, {"index.html", "/"}, {"robots.txt", "robots"}};

struct StreamFault {
  Stream stream;
  const char* error;  // the I/O error reported for a success text that cannot be written
};

// The numbers are the Linux values of EBADF, ENOSPC and EPIPE. The last can be reported only if
// SIGPIPE does not end the program first.
constexpr StreamFault kFaults[] = {
    {Stream::Closed, "I/O error: \"Bad file descriptor (os error 9)\"\n"},
    {Stream::DevFull, "I/O error: \"No space left on device (os error 28)\"\n"},
    {Stream::BrokenPipe, "I/O error: \"Broken pipe (os error 32)\"\n"},
};

class Process : public Hostile {
 protected:
  // Removing the directory also drops the output and the changed layouts of an earlier round,
  // which writing the files again would not do.
  void fresh_site() const {
    std::filesystem::remove_all(scratch_.path_of("site"));
    scratch_.write(kSite);
  }
};

// The order of the commands matters: "test" must leave no output, "build" creates it, and "clean"
// needs it there to show that it removes it.
TEST_F(Process, ProjectCommandsDoTheirWorkAndExitWithOneWhenTheSuccessTextCannotBeWritten) {
  for (const StreamFault& fault : kFaults) {
    SCOPED_TRACE(static_cast<int>(fault.stream));
    fresh_site();
    const RunOptions options = RunOptions().with_out(fault.stream);
    EXPECT_EQ(scratch_.run({"test", "site"}, options), RunResult::failure(fault.error));
    EXPECT_FALSE(scratch_.exists("site/dist"));
    // A standard output closed at the start must not become the descriptor of a page.
    EXPECT_EQ(scratch_.run({"build", "site"}, options), RunResult::failure(fault.error));
    // The output is complete although the command failed, since the fault hits the success text
    // and not the pages.
    EXPECT_EQ(scratch_.files("site/dist"), kBuilt);
    EXPECT_EQ(scratch_.run({"clean", "site"}, options), RunResult::failure(fault.error));
    EXPECT_FALSE(scratch_.exists("site/dist"));
  }
}

TEST_F(Process, FailuresThatCannotBeWrittenStillEndWithStatusOne) {
  for (const StreamFault& fault : kFaults) {
    SCOPED_TRACE(static_cast<int>(fault.stream));
    fresh_site();
    scratch_.write_file("site/layouts/page.layout", "{ page.nope }");
    for (const char* command : {"build", "test", "clean"}) {
      // The expected error text is empty because standard error is itself the faulty stream. The
      // exit status is all that still tells of the failure.
      EXPECT_EQ(scratch_.run({command, "site"}, RunOptions().with_err(fault.stream)), RunResult::failure(""))
          << command;
    }
    EXPECT_FALSE(scratch_.exists("site/dist"));
    // Both streams gone: the build succeeds, and nothing can say so.
    scratch_.write_file("site/layouts/page.layout", "{ page.url }");
    // Status 1 here reports the lost text and not the build, whose output is checked next.
    EXPECT_EQ(scratch_.run({"build", "site"}, RunOptions().with_out(fault.stream).with_err(fault.stream)),
              RunResult::failure(""));
    EXPECT_EQ(scratch_.files("site/dist"), kBuilt);
  }
}

TEST_F(Process, AFailedBuildWritesNothingAndLeavesAnEarlierOutputAsItWas) {
  fresh_site();
  // The site has no layout called "missing", so this one page fails the build, and the sound pages
  // beside it must not be written either.
  scratch_.write_file("site/broken.epellum", "\"title\" >~< \"T\" \"layout\" >~< \"missing\" \"description\" >~< \"D\"");
  const RunResult missing_layout = RunResult::failure("I/O error: \"No such file or directory (os error 2)\"\n");
  EXPECT_EQ(scratch_.run({"build", "site"}), missing_layout);
  EXPECT_FALSE(scratch_.exists("site/dist"));

  scratch_.write_file("site/broken.epellum", std::string(kFrontMatter));
  EXPECT_EQ(scratch_.run({"build", "site"}), RunResult::success("Project at path \"site\" built.\n"));
  // Taken after the good build, to be compared once a later build has failed.
  const e2e::FileTree built = scratch_.files("site/dist");
  // The body "[x]" makes a page that was built before fail, so its old version has to survive in
  // the output.
  scratch_.write_file("site/index.epellum", std::string(kFrontMatter) + "(^-^)\n[x]");
  EXPECT_EQ(scratch_.run({"build", "site"}), RunResult::failure("Pellum error: \"Expected an inline element.\"\n"));
  EXPECT_EQ(scratch_.files("site/dist"), built);
}

// Pages are written first and then the entries of copy_files in their order. The copy stops at the
// first failure: "one.txt" and "static" arrive, "two.txt" is refused, and "three.txt" is never
// reached.
TEST_F(Process, AFailedCopyKeepsThePagesAndWhatWasCopiedBeforeIt) {
  fresh_site();
  scratch_.write({{"site/config.vkd", "\"dist_dir\" >~< \"dist\" \"copy_files\" >~< [\"one.txt\", \"static\", "
                                      "\"two.txt\", \"three.txt\"]"},
                  {"site/one.txt", "1"},
                  {"site/two.txt", "2"},
                  {"site/three.txt", "3"},
                  {"site/static/s.txt", "s"}});
  // Puts a file in the way before the build. It must keep its old content, as a copy does not
  // overwrite an existing path.
  scratch_.write_file("site/dist/two.txt", "an earlier two");
  EXPECT_EQ(scratch_.run({"build", "site"}),
            RunResult::failure("Filesystem error: \"Path \\\"site/dist/two.txt\\\" exists\"\n"));
  EXPECT_EQ(scratch_.files("site/dist"), (e2e::FileTree{{"about/index.html", "/about"},
                                                        {"index.html", "/"},
                                                        {"one.txt", "1"},
                                                        {"static/s.txt", "s"},
                                                        {"two.txt", "an earlier two"}}));

  // Without this the "one.txt" from the first build would be in the way, and the run would end
  // there instead of at "missing".
  std::filesystem::remove_all(scratch_.path_of("site/dist"));
  scratch_.write_file("site/config.vkd", "\"dist_dir\" >~< \"dist\" \"copy_files\" >~< [\"one.txt\", \"missing\"]");
  EXPECT_EQ(scratch_.run({"build", "site"}),
            RunResult::failure("The following path could not be processed: \"site/missing\"!\n"));
  EXPECT_EQ(scratch_.files("site/dist"),
            (e2e::FileTree{{"about/index.html", "/about"}, {"index.html", "/"}, {"one.txt", "1"}}));
}

TEST_F(Process, MatchesAHundredThousandArgumentsAndLetters) {
  fresh_site();
  // A single argument of 100,001 bytes, which stays below the 128 KiB that Linux allows for one
  // argument.
  EXPECT_EQ(scratch_.run({"-" + std::string(100'000, 'v')}), RunResult::success("Tarnel v.0.2.1\n"));
  std::vector<std::string> arguments = {"build", "site"};
  // Adds 100,000 arguments after the first two. The first path decides what is built, and the
  // repeated "elsewhere" must have no effect.
  for (int i = 0; i < 50'000; ++i) arguments.insert(arguments.end(), {"build", "elsewhere"});
  EXPECT_EQ(scratch_.run(arguments), RunResult::success("Project at path \"site\" built.\n"));
  EXPECT_FALSE(scratch_.exists("elsewhere"));
}

}  // namespace
}  // namespace tarnel::hostile
