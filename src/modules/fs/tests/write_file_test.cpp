/*
 * Checks write_file on real files: the mode of a new file, replacement of old contents, and the
 * exact failure texts.
 */
#include <sys/stat.h>

#include "tarnel/fs/output.h"
#include "temp_dir.h"

namespace tarnel::fs {
namespace {

using WriteFile = testing::TempDirTest;

TEST_F(WriteFile, CreatesAndTruncatesWithTheDefaultMode) {
  const std::string path = at("index.html");
  // Fixes the mask so the expected mode is certain: 0666 without 022 is 0644. The old mask is put
  // back before any assertion can leave the test.
  const mode_t mask = ::umask(022);
  const Status created = write_file(path, "<p>a long first text</p>");
  ::umask(mask);
  ASSERT_TRUE(created.ok()) << created.error();
  EXPECT_EQ(permissions(path), 0644u);

  // Shorter than the first text, so leftover bytes would show.
  ASSERT_TRUE(write_file(path, "<p>b</p>").ok());
  EXPECT_EQ(read(path), "<p>b</p>");
  ASSERT_TRUE(write_file(path, "").ok());
  EXPECT_EQ(read(path), "");

  const std::string big(5 * 1024 * 1024 + 3, 'q');
  ASSERT_TRUE(write_file(path, big).ok());
  EXPECT_EQ(read(path), big);
}

TEST_F(WriteFile, FailsWithTheSystemTextOrTheFixedOne) {
  make_dir("dir");
  // The explicit length 11 keeps the NUL and what follows it; built from the pointer alone, the
  // path would end at "index".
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
