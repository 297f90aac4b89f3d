#pragma once
// Reads what the tests check out of the Markdown pages of the documentation: the checked examples, the
// relative links and the headings they may point at.
//
// An example starts at a line "<!-- example: NAME -->" or "<!-- example: NAME from=OTHER -->" and runs to
// the next such line or to "<!-- end example -->". Its fenced code blocks say what to do, by the words
// after the language on the opening fence:
//   file=PATH     write the block as the file PATH of a scratch directory
//   append=PATH   add the block to the end of the file PATH
//   output=PATH   after a build, the file PATH holds exactly the block
// and a block of the language "console" holds commands ("$ tarnel build site") each followed by what the
// command prints. An example that names another with from= starts with that example's files.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tarnel::docs {

struct Block {
  std::string language;
  std::map<std::string, std::string> attributes;
  std::string content;  // every line with its line feed
  int line = 0;         // of the opening fence, counted from 1
};

struct Example {
  std::string name;
  std::string from;  // empty when the example starts from nothing
  std::vector<Block> blocks;
  int line = 0;
};

struct PageExamples {
  std::vector<Example> examples;
  std::vector<std::string> problems;  // malformed markers or fences, each "SOURCE:LINE: what is wrong"
};

/// The examples of one page; `source` names the page in the problems found.
PageExamples read_examples(std::string_view markdown, std::string_view source);

struct ConsoleStep {
  std::vector<std::string> arguments;  // the words after "$ ", the program first
  std::string expected;                // the lines printed, each with its line feed
};

/// The commands of a console block, each with the lines that follow it up to the next "$ ".
std::vector<ConsoleStep> console_steps(std::string_view content);

struct Link {
  std::string target;  // as written: "guide/vkd.md#values", "#commands"
  int line = 0;
};

/// The targets of the inline links "[text](target)" and images of a page that are not absolute addresses
/// ("https:", "mailto:", …); links inside code are not links.
std::vector<Link> relative_links(std::string_view markdown);

/// The anchors of the page's headings as a Markdown host makes them: lower case, punctuation dropped,
/// spaces turned into hyphens ("## The VKD language" is "the-vkd-language").
std::vector<std::string> heading_anchors(std::string_view markdown);

/// A Markdown page of the source tree.
struct Page {
  std::filesystem::path path;  // absolute
  std::string name;            // relative to the source tree, with forward slashes: "docs/guide/vkd.md"
};

/// "README.md" of `root` and every "*.md" below `root`/`directory`, sorted by name.
std::vector<Page> markdown_pages(const std::filesystem::path& root, std::string_view directory);

std::string read_file(const std::filesystem::path& path);

}  // namespace tarnel::docs
