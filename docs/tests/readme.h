#pragma once
// Reads the checked examples out of the user's guide.
//
// An example starts at a line "<!-- example: NAME -->" or "<!-- example: NAME from=OTHER -->" and runs to
// the next such line or to "<!-- end example -->". Its fenced code blocks say what to do, by the words
// after the language on the opening fence:
//   file=PATH     write the block as the file PATH of a scratch directory
//   append=PATH   add the block to the end of the file PATH
//   output=PATH   after a build, the file PATH holds exactly the block
// and a block of the language "console" holds commands ("$ tarnel build site") each followed by what the
// command prints. An example that names another with from= starts with that example's files.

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

struct ReadmeExamples {
  std::vector<Example> examples;
  std::vector<std::string> problems;  // malformed markers or fences, with their line
};

ReadmeExamples read_examples(std::string_view markdown);

struct ConsoleStep {
  std::vector<std::string> arguments;  // the words after "$ ", the program first
  std::string expected;                // the lines printed, each with its line feed
};

/// The commands of a console block, each with the lines that follow it up to the next "$ ".
std::vector<ConsoleStep> console_steps(std::string_view content);

}  // namespace tarnel::docs
