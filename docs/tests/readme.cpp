/*
 * Reads the examples of one guide in a single pass over its lines, and splits the content of
 * console blocks into commands with their expected output. A marker opens or ends an example, and
 * each closed fenced block goes to the example open at that point. Problems are collected with
 * their line instead of being thrown, so one call can report several. read_examples does not look
 * inside console blocks: a caller passes their content on to console_steps.
 */
#include "readme.h"

#include <sstream>

namespace tarnel::docs {
namespace {

// Returns views, so `text` has to stay alive as long as they are used.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  std::istringstream stream{std::string(text)};
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

std::string where(int line) { return "README line " + std::to_string(line) + ": "; }

// False for any other comment, which the caller then treats as plain text.
bool read_marker(std::string_view line, std::vector<std::string>& words) {
  constexpr std::string_view kOpen = "<!--";
  constexpr std::string_view kClose = "-->";
  if (!line.starts_with(kOpen) || !line.ends_with(kClose)) return false;
  words = words_of(line.substr(kOpen.size(), line.size() - kOpen.size() - kClose.size()));
  return !words.empty() && (words[0] == "example:" || (words.size() == 2 && words[0] == "end" && words[1] == "example"));
}

}  // namespace

ReadmeExamples read_examples(std::string_view markdown) {
  ReadmeExamples result;
  const std::vector<std::string_view> lines = lines_of(markdown);
  Example* current = nullptr;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int line_number = static_cast<int>(i) + 1;
    std::vector<std::string> words;
    if (read_marker(lines[i], words)) {
      // Comes before the checks, so blocks after an end marker or a malformed one join no example.
      current = nullptr;
      if (words[0] != "example:") continue;
      if (words.size() < 2 || words.size() > 3 || (words.size() == 3 && !words[2].starts_with("from="))) {
        result.problems.push_back(where(line_number) + "an example marker is <!-- example: NAME [from=OTHER] -->");
        continue;
      }
      // "from=" is five characters long: "from=basic" gives "basic".
      result.examples.push_back({words[1], words.size() == 3 ? words[2].substr(5) : "", {}, line_number});
      // Taken after the push, which may have moved the earlier examples in memory.
      current = &result.examples.back();
      continue;
    }
    if (!lines[i].starts_with("```")) continue;

    Block block;
    block.line = line_number;
    const std::vector<std::string> info = words_of(lines[i].substr(3));
    for (std::size_t w = 0; w < info.size(); ++w) {
      const std::size_t equals = info[w].find('=');
      // Only the first word can be the language; a later word without '=' is a problem, though the
      // block is still kept.
      if (w == 0 && equals == std::string::npos) {
        block.language = info[w];
      } else if (equals == std::string::npos) {
        result.problems.push_back(where(line_number) + "a fence word other than the language is NAME=VALUE");
      } else {
        block.attributes[info[w].substr(0, equals)] = info[w].substr(equals + 1);
      }
    }
    std::size_t end = i + 1;
    while (end < lines.size() && lines[end] != "```") ++end;
    // No closing line was found up to the end of the text, so reading stops and the block is left
    // out.
    if (end == lines.size()) {
      result.problems.push_back(where(line_number) + "the fenced block is never closed");
      break;
    }
    for (std::size_t k = i + 1; k < end; ++k) block.content.append(lines[k]).push_back('\n');
    // Skips the content and the closing fence, so markers shown inside a block are not acted on.
    i = end;
    if (current) current->blocks.push_back(std::move(block));
  }
  return result;
}

std::vector<ConsoleStep> console_steps(std::string_view content) {
  std::vector<ConsoleStep> steps;
  for (std::string_view line : lines_of(content)) {
    if (line.starts_with("$ ")) {
      steps.push_back({words_of(line.substr(2)), ""});
    } else if (!steps.empty()) {
      // Each line gets back the line feed that lines_of removed, so the text can be compared with
      // printed output.
      steps.back().expected.append(line).push_back('\n');
    }
  }
  // Blank lines between two commands are for the reader; the program never ends its text with one.
  for (ConsoleStep& step : steps) {
    while (step.expected.ends_with("\n\n")) step.expected.pop_back();
  }
  return steps;
}

}  // namespace tarnel::docs
