/*
 * Gives each test a fresh directory under the system's temporary directory and deletes it
 * afterwards. SetUp creates the directory and keeps its path in root_, which at() and write()
 * build on, while read() and files_below() take full paths. A derived fixture that overrides SetUp
 * or TearDown has to call these versions too.
 */
#pragma once
// A scratch project directory per test, written with the standard library, not the code under test.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <string>
#include <utility>

namespace tarnel::site::testing {

namespace stdfs = std::filesystem;

inline constexpr const char* kFront = "\"title\" >~< \"T\" \"layout\" >~< \"page\" \"description\" >~< \"D\"";

class ProjectDir : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (stdfs::temp_directory_path() / "tarnel_site_XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and pattern
    // holds the real path afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { stdfs::remove_all(root_); }

  std::string at(const std::string& relative) const { return root_ + "/" + relative; }
  void write(const std::string& relative, const std::string& bytes) const {
    stdfs::create_directories(stdfs::path(at(relative)).parent_path());
    // The temporary stream closes at the end of the statement, so the bytes can be read back at
    // once.
    std::ofstream(at(relative), std::ios::binary | std::ios::trunc) << bytes;
  }
  void write_all(std::initializer_list<std::pair<const char*, std::string>> files) const {
    for (const auto& [path, bytes] : files) write(path, bytes);
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  /// Every regular file below `directory` by its path inside it, with its bytes.
  static std::map<std::string, std::string> files_below(const std::string& directory) {
    std::map<std::string, std::string> files;
    // A directory that was not created counts as one without files; the iterator below would throw
    // on it.
    if (!stdfs::exists(directory)) return files;
    for (const auto& entry : stdfs::recursive_directory_iterator(directory)) {
      // Keys are relative, such as "css/site.css", so trees under different roots can be compared.
      if (entry.is_regular_file()) files[stdfs::relative(entry.path(), directory).string()] = read(entry.path());
    }
    return files;
  }

  std::string root_;
};

}  // namespace tarnel::site::testing
