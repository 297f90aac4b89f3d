/*
 * Checks write_file on real files: what a rewrite leaves on disk, the mode of a new file, and the
 * message each failure returns. The fixture supplies the paths and reads contents and permissions
 * back. The interrupted write runs in a forked child, so the lowered size limit ends with that
 * process.
 */
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>

#include "tarnel/fs/output.h"
#include "temp_dir.h"

namespace tarnel::fs {
namespace {

using WriteFile = testing::TempDirTest;

TEST_F(WriteFile, CreatesAndTruncatesWithTheDefaultMode) {
  const std::string path = at("index.html");
  // The mask belongs to the whole process, so it is put back before the assertions, which can
  // leave the test early. Under 022 a requested 0666 becomes 0644.
  const mode_t mask = ::umask(022);
  const Status created = write_file(path, "<p>a long first text</p>");
  ::umask(mask);
  ASSERT_TRUE(created.ok()) << created.error();
  EXPECT_EQ(permissions(path), 0644u);

  ASSERT_TRUE(write_file(path, "<p>b</p>").ok());
  EXPECT_EQ(read(path), "<p>b</p>");
  ASSERT_TRUE(write_file(path, "").ok());
  EXPECT_EQ(read(path), "");

  // Three bytes past 5 MiB, so the length is not a multiple of any even block size.
  const std::string big(5 * 1024 * 1024 + 3, 'q');
  ASSERT_TRUE(write_file(path, big).ok());
  EXPECT_EQ(read(path), big);
  // Over a file of many blocks, and over one byte.
  for (const std::string text : {"x", "", "y", "<p>c</p>"}) {
    ASSERT_TRUE(write_file(path, text).ok());
    EXPECT_EQ(read(path), text);
  }
}

// A write that stops midway (here at the file size limit) must not leave the old text's tail behind
// the new text's head.
TEST_F(WriteFile, AnInterruptedRewriteLeavesNoOldBytesBehindTheNewOnes) {
  const std::string path = write("index.html", std::string(3000, 'o'));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default SIGXFSZ kills the process; once ignored, the write past the limit returns an
    // error that write_file can report.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{100, 100};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const Status written = write_file(path, std::string(3000, 'n'));
    ::_exit(!written.ok() && written.error() == "File too large (os error 27)" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write did not fail at the limit";
  const std::string left = read(path);
  // Of the 3000 new bytes at most 100 fit, so a longer file or a single 'o' would mean old text
  // survived.
  EXPECT_LE(left.size(), 100u);
  EXPECT_EQ(left.find('o'), std::string::npos) << left;
}

// The length 11 is passed explicitly because a string built from the bare literal would end at the
// NUL, after "index".
TEST_F(WriteFile, FailsWithTheSystemTextOrTheFixedOne) {
  make_dir("dir");
  struct Case {
    std::string path;
    const char* error;
  } cases[] = {
      {at("missing/index.html"), "No such file or directory (os error 2)"},
      {at("dir"), "Is a directory (os error 21)"},
      {"/dev/full", "No space left on device (os error 28)"},
      {std::string("index\0.html", 11), "file name contained an unexpected NUL byte"},
  };
  for (const auto& c : cases) {
    const Status written = write_file(c.path, "text");
    ASSERT_FALSE(written.ok()) << c.path;
    EXPECT_EQ(written.error(), c.error);
  }
}

}  // namespace
}  // namespace tarnel::fs
