// Runs that ask for more memory than there is: the program (and the preview) must end with one line and
// status 1, having written nothing, and a page that grows past the size limit must be named before it is
// written.
#include <cstddef>
#include <string>

#include "hostile_test.h"

namespace tarnel::hostile {
namespace {

using e2e::RunOptions;
using e2e::RunResult;

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr const char* kOutOfMemory = "Out of memory.\n";

// A layout of `depth` nested loops over the two listed posts around `body`: 2^depth copies of it.
std::string doubling_layout(std::size_t depth, std::string_view body) {
  return repeat("{{ for p in site.iter_content.posts }}", depth) + std::string(body) + repeat("{{ endfor }}", depth);
}

// The posts have a small layout of their own, so only the front page grows.
const std::string kPostFrontMatter = "\"title\" >~< \"T\" \"layout\" >~< \"post\" \"description\" >~< \"D\"\n";

class Memory : public Hostile {
 protected:
  void SetUp() override {
    // The sanitizers reserve terabytes of address space for their bookkeeping, so a limit on it stops them
    // before the program starts.
    if (kSanitized) GTEST_SKIP() << "address-space limits and the sanitizers do not mix";
    scratch_.write({{"site/config.vkd", "\"dist_dir\" >~< \"dist\" \"iter_content\" >~< [\"posts\"]\n"},
                    {"site/index.epellum", std::string(kFrontMatter)},
                    {"site/posts/a.epellum", kPostFrontMatter},
                    {"site/posts/b.epellum", kPostFrontMatter},
                    {"site/layouts/post.layout", "{ page.url }"}});
  }
};

TEST_F(Memory, RunningOutOfMemoryEndsWithOneLineAndWritesNothing) {
  const struct {
    const char* what;
    std::string layout;
    std::string page;  // the front page's body
    std::string message;
  } cases[] = {
      // Each loop doubles the output: 2^40 bytes. Pages are checked before any is written, and the check
      // counts the output instead of holding it, so it meets the page limit in any memory.
      {"a layout whose loops multiply the output", doubling_layout(40, "x"), "",
       "The page \"/\" renders to more than 268435456 bytes, the most one page may have.\n"},
      {"a page too big to read and render", "{ page.content }", long_line(48 * kMiB), kOutOfMemory},
      // 2^23 copies of 17 bytes: 136 MiB, within the page limit but not within the memory. The check holds
      // no output, but takes the room the page needs when it is written.
      {"a page that renders within the limit but not within the memory", doubling_layout(23, "seventeen bytes.\n"),
       "", kOutOfMemory},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    scratch_.write_file("site/layouts/page.layout", c.layout);
    scratch_.write_file("site/index.epellum", std::string(kFrontMatter) + "(^-^)\n" + c.page);
    for (const char* command : {"test", "build"}) {
      SCOPED_TRACE(command);
      EXPECT_EQ(scratch_.run({command, "site"}, RunOptions().with_memory_limit(128 * kMiB)),
                RunResult::failure(c.message));
      EXPECT_FALSE(scratch_.exists("site/dist"));
    }
  }
}

#ifdef TARNEL_SERVE_BINARY
// The preview's check ends like a build; the server itself stays up and shows the error (tests/serve).
TEST_F(Memory, ThePreviewsCheckRunningOutOfMemoryEndsWithOneLine) {
  // 136 MiB, within the page limit but not within the memory (see above).
  scratch_.write_file("site/layouts/page.layout", doubling_layout(23, "seventeen bytes.\n"));
  const RunOptions limited = RunOptions().with_memory_limit(128 * kMiB);
  EXPECT_EQ(e2e::run_program(TARNEL_SERVE_BINARY, {"--check", "site"}, scratch_.path(), limited),
            RunResult::failure(kOutOfMemory));
  EXPECT_FALSE(scratch_.exists("site/dist"));
}
#endif

TEST_F(Memory, APageLargerThanTheLimitIsNamedAndNotWritten) {
  // 2^24 copies of 17 bytes: 272 MiB, just past the limit of 256 MiB.
  scratch_.write_file("site/layouts/page.layout", doubling_layout(24, "seventeen bytes.\n"));
  EXPECT_EQ(scratch_.run({"build", "site"}),
            RunResult::failure("The page \"/\" renders to more than 268435456 bytes, the most one page may have.\n"));
  EXPECT_FALSE(scratch_.exists("site/dist"));
}

}  // namespace
}  // namespace tarnel::hostile
