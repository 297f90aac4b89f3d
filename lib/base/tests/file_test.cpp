/*
 * Exercises the file readers on real files, comparing whole contents and exact failure messages.
 * Each test writes its input into a directory of its own, which the fixture makes beforehand and
 * removes afterwards. read_text_file and read_text_file_into are tried on text, read_file also on
 * bytes that are not UTF-8.
 */
#include "tarnel/file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

namespace tarnel {
namespace {

class ReadFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the directory name, so tests of this fixture running at the same
    // time don't delete each other's files.
    dir_ = std::filesystem::temp_directory_path() /
           ("tarnel_file_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string write(const std::string& name, const std::string& bytes) {
    const auto path = (dir_ / name).string();
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::filesystem::path dir_;
};

TEST_F(ReadFile, ReadsWholeFilesOfAnySize) {
  EXPECT_EQ(*read_text_file(write("empty", "")), "");
  const std::string big(300000, 'x');
  EXPECT_EQ(*read_text_file(write("big", big)), big);
}

// A file whose status gives a size larger than its text (sysfs: 4096) is read to its end, as are files of
// about the size the first read asks for.
TEST_F(ReadFile, ReadsFilesWhoseSizeIsNotTheirLength) {
  // The same buffer serves all the sizes and starts with old text, so a reader that appended
  // instead of replacing would fail at the first size.
  std::string buffer = "left over";
  for (const std::size_t size : {1u, 4095u, 4096u, 4097u}) {
    const std::string text(size, 'y');
    ASSERT_TRUE(read_text_file_into(write("sized", text), buffer).ok());
    EXPECT_EQ(buffer, text);
  }
  const char* shorter = "/sys/kernel/mm/transparent_hugepage/enabled";
  std::ifstream in(shorter, std::ios::binary);
  // Not every system has this file, so the rest is skipped there; the sized files above have been
  // checked by then.
  if (!in) GTEST_SKIP() << shorter << " is not there";
  const std::string expected{std::istreambuf_iterator<char>(in), {}};
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(*read_file(shorter), expected);
}

TEST_F(ReadFile, ReportsSystemAndDecodingFailures) {
  EXPECT_EQ(read_text_file((dir_ / "missing").string()).error(), "No such file or directory (os error 2)");
  EXPECT_EQ(read_text_file(dir_.string()).error(), "Is a directory (os error 21)");
  EXPECT_EQ(read_text_file(write("latin1", "caf\xE9")).error(), "stream did not contain valid UTF-8");
  // read_file returns the bytes as they are, while the text reader refuses the same content on the
  // line before.
  EXPECT_EQ(*read_file(write("latin1b", "caf\xE9")), "caf\xE9");
  // The explicit length keeps the NUL inside the view; from the bare literal the view would end
  // after "a".
  EXPECT_EQ(read_text_file(std::string_view("a\0b", 3)).error(), "file name contained an unexpected NUL byte");
}

}  // namespace
}  // namespace tarnel
