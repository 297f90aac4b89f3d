#pragma once
// Support for end-to-end tests: run the built tarnel binary in a scratch directory and look at
// what it printed, how it ended and which files it left behind.
//
//   Scratch scratch;
//   scratch.write({{"site/config.vkd", "dist_dir = \"dist\"\n"}});
//   EXPECT_EQ(scratch.run({"version"}), RunResult::success("Tarnel v.0.2.1\n"));
//   EXPECT_EQ(scratch.files("site/dist"), (FileTree{{"index.html", "..."}}));

#include <cstddef>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnel::e2e {

/// Relative path -> file content, ordered by path bytes.
using FileTree = std::map<std::string, std::string>;

/// Where the child's standard output or standard error goes. Standard input is always /dev/null.
enum class Stream {
  Captured,    // a pipe read into RunResult
  Closed,      // the descriptor is not open at all
  DevFull,     // /dev/full: every write fails with "no space left"
  BrokenPipe,  // a pipe whose reading end was closed before the child started
};

/// How to run the child: RunOptions().in("site").with_out(Stream::DevFull).
struct RunOptions {
  std::string working_directory;  // relative to the scratch directory; empty for the directory itself
  Stream out = Stream::Captured;
  Stream err = Stream::Captured;
  std::size_t memory_limit = 0;  // the child's address-space limit in bytes (RLIMIT_AS); 0 for none

  RunOptions in(std::string directory) const {
    RunOptions changed = *this;
    changed.working_directory = std::move(directory);
    return changed;
  }
  RunOptions with_out(Stream mode) const {
    RunOptions changed = *this;
    changed.out = mode;
    return changed;
  }
  RunOptions with_err(Stream mode) const {
    RunOptions changed = *this;
    changed.err = mode;
    return changed;
  }
  RunOptions with_memory_limit(std::size_t bytes) const {
    RunOptions changed = *this;
    changed.memory_limit = bytes;
    return changed;
  }
};

struct RunResult {
  std::string out;
  std::string err;
  int exit_code = -1;  // -1 when the child did not exit normally
  int signal = 0;      // the signal that ended the child, 0 when it exited
  std::string harness_error;  // set when the harness itself could not run the child

  /// What a successful run looks like: status 0, `out` on standard output, nothing on standard error.
  static RunResult success(std::string out);
  /// What a failed run looks like: status 1, `err` on standard error, nothing on standard output.
  static RunResult failure(std::string err);

  bool operator==(const RunResult&) const = default;
};

/// Shows a result with its streams, so that a failed comparison tells what happened.
void PrintTo(const RunResult& result, std::ostream* os);

/// The tarnel binary under test.
const char* tarnel_binary();

/// The directory tests/fixtures/NAME of the source tree.
std::string fixture_path(std::string_view name);

/// Runs `program` with `arguments` in `directory`, without a shell, with the child's SIGPIPE at its
/// default so the program must protect itself. A run that takes minutes is killed as hung.
RunResult run_program(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& directory, const RunOptions& options = {});

/// Regular files below `directory` with their contents, keyed by path relative to it.
FileTree list_files(const std::string& directory);

/// Every entry below `directory`, sorted: directories end in "/", symbolic links show as
/// "path -> target".
std::vector<std::string> list_entries(const std::string& directory);

/// The names in `directory` in the order the system lists them ("." and ".." left out). Output that
/// follows directory order is predicted from this instead of being assumed sorted.
std::vector<std::string> listing_order(const std::string& directory);

/// A fresh temporary directory, removed again at the end of the test (kept, with a note, when the
/// test failed, so that it can be looked at).
class Scratch {
 public:
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const std::string& path() const { return path_; }
  /// The absolute path of a path relative to the scratch directory.
  std::string path_of(std::string_view relative) const;

  /// Writes each file, creating the directories it needs, below `below`.
  void write(const FileTree& files, std::string_view below = "") const;
  void write_file(std::string_view relative, std::string_view content) const;
  void make_directory(std::string_view relative) const;
  /// Copies the contents of tests/fixtures/NAME into `destination` (the scratch directory itself
  /// by default), merging with and overwriting what is there.
  void copy_fixture(std::string_view name, std::string_view destination = "") const;

  /// list_files and list_entries of a directory relative to the scratch directory.
  FileTree files(std::string_view below = "") const;
  std::vector<std::string> entries(std::string_view below = "") const;
  bool exists(std::string_view relative) const;
  std::vector<std::string> listing_order(std::string_view relative) const;
  /// Creates a symbolic link at `relative` whose content is `target`, as written.
  void make_link(std::string_view relative, std::string_view target) const;

  /// Runs tarnel with these arguments (program name excluded) in the scratch directory.
  RunResult run(const std::vector<std::string>& arguments, const RunOptions& options = {}) const;

 private:
  std::string path_;
};

}  // namespace tarnel::e2e
