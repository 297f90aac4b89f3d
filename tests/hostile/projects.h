#pragma once
// Hostile projects: whole projects built to stress one input surface each (deep nesting, very long
// lines, huge numbers of tokens, keys, items or pages, link loops, special files, names that are not
// UTF-8). The tests in this directory run the program on them at a size that suits the build; the
// benchmark script (bench/hostile.sh) runs them at full size and at fractions of it, to show that the
// time grows linearly.

#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarnel::hostile {

/// A project as it lies on disk, every path relative to the project directory.
struct Project {
  std::map<std::string, std::string> files;  // path -> content
  std::map<std::string, std::string> links;  // path -> target of a symbolic link
  std::vector<std::string> fifos;            // named pipes
};

/// Writes the project into `directory`, creating it and every directory the paths need. Returns the
/// failure's text, or the empty text on success.
std::string write_project(const std::string& directory, const Project& project);

/// One hostile case. `size` counts what the case is about: levels of nesting, bytes of a line, tokens,
/// keys, items or pages; cases about a single fixed situation ignore it.
struct Case {
  std::string_view name;
  std::string_view what;     // one line for the benchmark table
  std::string_view command;  // "build" or "test", run on the project directory
  std::size_t full_size;     // the size the benchmark runs at
  std::size_t test_size;     // the size of the regular test run
  std::size_t sanitizer_size;  // the size under the sanitizers, where everything is many times slower
  Project (*make)(std::size_t size);
};

std::span<const Case> cases();
/// The case with this name; the program stops when there is none (a typo in a test or the script).
const Case& find_case(std::string_view name);

/// Front matter of a page whose layout is "page".
inline constexpr std::string_view kFrontMatter =
    "\"title\" >~< \"T\" \"layout\" >~< \"page\" \"description\" >~< \"D\"\n";

/// `piece` repeated `times` times.
std::string repeat(std::string_view piece, std::size_t times);
/// Ordinary text of exactly `bytes` bytes on a single line, ASCII and two-byte characters mixed. It is
/// plain text in all three languages: no quote, no markup character, no brace.
std::string long_line(std::size_t bytes);

}  // namespace tarnel::hostile
