/*
 * Splits Markdown text into lines and makes one pass over them to collect examples, links or
 * heading anchors, with no state kept between calls. The lines are views into the caller's text,
 * while the results own their strings and may outlive it. Malformed examples do not stop a test by
 * exception: they are gathered as problems next to the examples that could be read. Links and
 * anchors share one way of skipping fenced blocks, so that neither is taken from code. The page
 * list and the file reader supply the names and text that the other functions work on.
 */
#include "markdown.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace tarnel::docs {
namespace {

// The views point into `text`, which must outlive them. A final line feed adds no empty line:
// "a\n\nb\n" gives "a", "" and "b", and empty text gives no lines.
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

std::string where(std::string_view source, int line) {
  return std::string(source) + ":" + std::to_string(line) + ": ";
}

// An ordinary HTML comment gives false and is passed over without a problem. "example:" must be a
// word by itself, so "<!-- example:first -->" is not a marker. `words` is meaningful only when the
// result is true.
bool read_marker(std::string_view line, std::vector<std::string>& words) {
  constexpr std::string_view kOpen = "<!--";
  constexpr std::string_view kClose = "-->";
  if (!line.starts_with(kOpen) || !line.ends_with(kClose)) return false;
  words = words_of(line.substr(kOpen.size(), line.size() - kOpen.size() - kClose.size()));
  return !words.empty() && (words[0] == "example:" || (words.size() == 2 && words[0] == "end" && words[1] == "example"));
}

}  // namespace

PageExamples read_examples(std::string_view markdown, std::string_view source) {
  PageExamples result;
  const std::vector<std::string_view> lines = lines_of(markdown);
  // Points into result.examples, where push_back may move the elements; it is therefore set anew
  // after each push. While it is null, blocks are still checked for problems but not stored.
  Example* current = nullptr;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int line_number = static_cast<int>(i) + 1;
    std::vector<std::string> words;
    if (read_marker(lines[i], words)) {
      // Even a malformed marker ends the example before it, so the blocks below are not added to
      // the wrong one.
      current = nullptr;
      if (words[0] != "example:") continue;
      if (words.size() < 2 || words.size() > 3 || (words.size() == 3 && !words[2].starts_with("from="))) {
        result.problems.push_back(where(source, line_number) + "an example marker is <!-- example: NAME [from=OTHER] -->");
        continue;
      }
      result.examples.push_back({words[1], words.size() == 3 ? words[2].substr(5) : "", {}, line_number});
      current = &result.examples.back();
      continue;
    }
    if (!lines[i].starts_with("```")) continue;

    Block block;
    block.line = line_number;
    const std::vector<std::string> info = words_of(lines[i].substr(3));
    // "cpp file=a.cpp" gives the language "cpp" and the attribute file. If the first word already
    // has a '=', it is an attribute and the language stays empty.
    for (std::size_t w = 0; w < info.size(); ++w) {
      const std::size_t equals = info[w].find('=');
      if (w == 0 && equals == std::string::npos) {
        block.language = info[w];
      } else if (equals == std::string::npos) {
        result.problems.push_back(where(source, line_number) + "a fence word other than the language is NAME=VALUE");
      } else {
        // Splits at the first '=', so a value may contain more of them. A name given twice keeps
        // its last value.
        block.attributes[info[w].substr(0, equals)] = info[w].substr(equals + 1);
      }
    }
    // Only a line of exactly three backticks closes the block; "```sh" inside it is content.
    std::size_t end = i + 1;
    while (end < lines.size() && lines[end] != "```") ++end;
    // The search has used up the rest of the page, so nothing is left to read. The unclosed block
    // is not stored.
    if (end == lines.size()) {
      result.problems.push_back(where(source, line_number) + "the fenced block is never closed");
      break;
    }
    for (std::size_t k = i + 1; k < end; ++k) block.content.append(lines[k]).push_back('\n');
    // The loop then steps past the closing fence, which would otherwise be read as the opening of
    // a new block.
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
      // Lines before the first command belong to no step and are dropped. "Done" and a blank line
      // give "Done\n\n", which is trimmed below to "Done\n".
      steps.back().expected.append(line).push_back('\n');
    }
  }
  // Blank lines between two commands are for the reader; the program never ends its text with one.
  for (ConsoleStep& step : steps) {
    while (step.expected.ends_with("\n\n")) step.expected.pop_back();
  }
  return steps;
}

namespace {

bool is_fence(std::string_view line) { return line.starts_with("```"); }

// The line without its code spans: a run of backticks up to the next run of the same length.
std::string without_code(std::string_view line) {
  std::string kept;
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] != '`') {
      kept.push_back(line[i++]);
      continue;
    }
    // When the backticks reach the end of the line, find_first_not_of returns npos and min turns
    // it into the line's length.
    const std::size_t run = std::min(line.find_first_not_of('`', i), line.size()) - i;
    const std::string ticks(run, '`');
    // In "``[a `b`](y.md)``" the run is two long, so the single backticks inside do not close it
    // and the whole span goes. A run with no partner is kept as plain text and reading goes on
    // after it.
    const std::size_t close = line.find(ticks, i + run);
    if (close == std::string_view::npos) {
      kept.append(line.substr(i, run));
      i += run;
    } else {
      i = close + run;
    }
  }
  return kept;
}

// Only letters, digits, '+', '.' and '-' may stand before the first colon. "mailto:a" has a
// scheme; "docs/a:b.md" has a slash before the colon and counts as relative.
bool has_scheme(std::string_view target) {
  const std::size_t colon = target.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  return std::all_of(target.begin(), target.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '.' || c == '-';
  });
}

}  // namespace

std::vector<Link> relative_links(std::string_view markdown) {
  std::vector<Link> links;
  bool in_fence = false;
  int line_number = 0;
  for (std::string_view line : lines_of(markdown)) {
    ++line_number;
    // The state flips before the test below, which skips the opening and the closing fence lines
    // themselves as well.
    if (is_fence(line)) in_fence = !in_fence;
    if (in_fence || is_fence(line)) continue;
    const std::string text = without_code(line);
    // Images need no case of their own, since "![logo](img/logo.svg)" has the same "](" in the
    // middle.
    for (std::size_t at = text.find("]("); at != std::string::npos; at = text.find("](", at + 2)) {
      const std::size_t start = at + 2;
      // Stopping at a space as well as at ")" leaves out a title: "(#commands "a title")" gives
      // "#commands".
      const std::size_t end = text.find_first_of(") ", start);
      if (end == std::string::npos) continue;
      const std::string target = text.substr(start, end - start);
      if (!target.empty() && !has_scheme(target)) links.push_back({target, line_number});
    }
  }
  return links;
}

std::vector<std::string> heading_anchors(std::string_view markdown) {
  std::vector<std::string> anchors;
  std::map<std::string, int> seen;
  bool in_fence = false;
  for (std::string_view line : lines_of(markdown)) {
    if (is_fence(line)) in_fence = !in_fence;
    if (in_fence || is_fence(line)) continue;
    const std::size_t level = line.find_first_not_of('#');
    // `level` is the number of leading '#'. A line of nothing but '#' gives npos and is rejected
    // before line[level] could read past its end.
    if (level == 0 || level > 6 || level == std::string_view::npos || line[level] != ' ') continue;
    std::string anchor;
    for (char c : line.substr(level + 1)) {
      const auto byte = static_cast<unsigned char>(c);
      // Bytes from 0x80 up are parts of UTF-8 characters and are kept, so letters beyond ASCII
      // stay in the anchor. Other punctuation is dropped and leaves no hyphen.
      if (byte >= 0x80 || std::isalnum(byte) || c == '-' || c == '_') {
        anchor.push_back(static_cast<char>(std::tolower(byte)));
      } else if (c == ' ') {
        anchor.push_back('-');
      }
    }
    // The first use of an anchor reads 0 and stays bare; the second reads 1 and becomes
    // "values-1".
    const int earlier = seen[anchor]++;
    anchors.push_back(earlier == 0 ? anchor : anchor + "-" + std::to_string(earlier));
  }
  return anchors;
}

std::vector<Page> markdown_pages(const std::filesystem::path& root, std::string_view directory) {
  std::vector<Page> pages;
  if (std::filesystem::is_regular_file(root / "README.md")) pages.push_back({root / "README.md", "README.md"});
  std::vector<Page> below;
  // Throws filesystem_error if the directory does not exist. The order of the walk is unspecified,
  // hence the sort below; the root README.md stays in front of the sorted pages.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root / directory)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".md") continue;
    below.push_back({entry.path(), entry.path().lexically_relative(root).generic_string()});
  }
  std::sort(below.begin(), below.end(), [](const Page& a, const Page& b) { return a.name < b.name; });
  pages.insert(pages.end(), below.begin(), below.end());
  return pages;
}

// Binary mode keeps the bytes as stored. A file that cannot be opened gives an empty string and no
// exception, so a caller that must tell the two apart checks for existence first.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

}  // namespace tarnel::docs
