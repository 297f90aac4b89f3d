// The language server's promise, checked against the programs themselves: after any sequence of edits,
// once settled, the error diagnostics that the running `tarnel-lsp` has published are exactly the lines
// `tarnel-serve --check` prints for a copy of the project with every open buffer saved (file, line, column,
// message), and the first of them carries the text `tarnel build` fails with on that copy.
//
// Seeded random sequences on a copy of the example site: buffers opened (also of pages that are not on
// disk yet), changed in pieces through incremental ranges with non-ASCII text, saved (in place or through
// a file renamed over the old one), closed; and between them edits on disk (faults of every language,
// pages added, removed and renamed, layouts renamed), told to the server as watched-file changes or left
// to its own watching. Odd seeds negotiate UTF-8 positions, even ones the default UTF-16.
//
// TARNEL_LSP_SEED=N replays one seed, TARNEL_LSP_STEPS=N sets the number of steps, TARNEL_LSP_LONG=1 runs
// many more seeds and steps, TARNEL_LSP_VERBOSE=1 prints each step as it is made.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/harness.h"
#include "lsp_process.h"

namespace tarnel::lsp {
namespace {

namespace stdfs = std::filesystem;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// Long enough for a sanitizer build on a loaded machine; it only ever runs out when the server hangs or
// never reaches what the programs report.
constexpr auto kSettleLimit = std::chrono::seconds(30);

bool env_flag(const char* name) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' && *text != '0';
}

void write_file(const stdfs::path& path, const std::string& text) {
  stdfs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// ---- Positions, counted here without the server's own code ------------------------------------------

std::size_t sequence_length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// The start of the line after the line break at `at` (LF, CR LF or CR), or nothing when `at` holds none.
std::optional<std::size_t> after_break(const std::string& text, std::size_t at) {
  if (at >= text.size() || (text[at] != '\n' && text[at] != '\r')) return std::nullopt;
  return at + (text.compare(at, 2, "\r\n") == 0 ? 2 : 1);
}

// The protocol position of byte `offset` (at a character boundary, not inside a CR LF).
Json position_json(const std::string& text, std::size_t offset, bool utf8) {
  std::size_t line = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < offset;) {
    if (const auto next = after_break(text, i)) {
      ++line;
      start = i = *next;
    } else {
      ++i;
    }
  }
  std::size_t character = 0;
  for (std::size_t i = start; i < offset;) {
    const std::size_t length = sequence_length(static_cast<unsigned char>(text[i]));
    character += utf8 ? length : (length == 4 ? 2 : 1);
    i += length;
  }
  return {{"line", line}, {"character", character}};
}

// The byte column (from 1) of a protocol position, in the line's text; past its end, counted on.
std::size_t byte_column(const std::string& text, std::size_t line, std::size_t character, bool utf8) {
  std::size_t at = 0;
  for (std::size_t n = 0; n < line && at < text.size(); ++at) {
    if (const auto next = after_break(text, at)) {
      ++n;
      at = *next - 1;
    }
  }
  std::size_t units = 0;
  std::size_t i = at;
  while (units < character && i < text.size() && text[i] != '\n' && text[i] != '\r') {
    const std::size_t length = sequence_length(static_cast<unsigned char>(text[i]));
    units += utf8 ? length : (length == 4 ? 2 : 1);
    i += length;
  }
  return i - at + 1 + (character - std::min(character, units));
}

// ---- What is reported, in one form ----------------------------------------------------------------

struct Problem {
  std::string file;  // relative to the project
  std::size_t line = 0;
  std::size_t column = 0;
  std::string message;
  auto operator<=>(const Problem&) const = default;
};

std::string show(const std::multiset<Problem>& problems) {
  std::string text;
  for (const Problem& p : problems) {
    text += "\n    " + p.file + ":" + std::to_string(p.line) + ":" + std::to_string(p.column) + ": " + p.message;
  }
  return text.empty() ? "\n    (none)" : text;
}

// The lines "FILE:LINE:COL: message" of `--check` (a message may go on over more lines), paths made
// relative to `project`.
std::vector<Problem> check_lines(const std::string& err, const std::string& project) {
  std::vector<Problem> found;
  std::istringstream lines(err);
  const std::string prefix = project + "/";
  for (std::string line; std::getline(lines, line);) {
    std::size_t first = std::string::npos;
    std::size_t second = std::string::npos;
    std::size_t third = std::string::npos;
    if (line.starts_with(prefix)) {
      first = line.find(':', prefix.size());
      if (first != std::string::npos) second = line.find(':', first + 1);
      if (second != std::string::npos) third = line.find(": ", second + 1);
    }
    const auto digits = [&](std::size_t from, std::size_t to) {
      return to != std::string::npos && to > from &&
             line.substr(from, to - from).find_first_not_of("0123456789") == std::string::npos;
    };
    if (third != std::string::npos && digits(first + 1, second) && digits(second + 1, third)) {
      found.push_back({line.substr(prefix.size(), first - prefix.size()), std::stoul(line.substr(first + 1, second - first - 1)),
                       std::stoul(line.substr(second + 1, third - second - 1)), line.substr(third + 2)});
    } else if (!found.empty()) {
      found.back().message += "\n" + line;
    }
  }
  return found;
}

// ---- The project, its edits, and the sequence ------------------------------------------------------

struct FileState {
  std::optional<std::string> disk;    // nothing: not on disk
  std::optional<std::string> buffer;  // nothing: not open
};

std::string replace_first(std::string text, std::string_view from, std::string_view to) {
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

std::string kind_of(const std::string& relative) {
  if (relative == "config.vkd") return "config";
  if (relative.ends_with(".epellum")) return "page";
  if (relative.ends_with(".layout")) return "layout";
  if (relative.starts_with("data/") && relative.ends_with(".vkd")) return "data";
  return "";
}

std::string new_page(const std::string& title, const std::string& layout) {
  return "\"title\" >~< \"" + title + "\"\n\"layout\" >~< \"" + layout + "\"\n\"description\" >~< \"Über 😀\"\n(^-^)\nNeu: Grüße 😀 aus Köln.\n";
}

using Mutation = std::function<std::string(const std::string& text, std::mt19937& random)>;

std::size_t pick(std::mt19937& random, std::size_t n) {
  return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
}

// Every line break written as CR LF, as editors on Windows save.
std::string with_crlf(const std::string& text, std::mt19937&) {
  std::string changed;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) changed.push_back('\r');
    changed.push_back(text[i]);
  }
  return changed;
}

// Inserted after a random line of the text past `after` (the whole text when it is not found).
std::string insert_line(const std::string& text, std::string_view after, const std::string& line, std::mt19937& random) {
  const std::size_t from = text.find(after);
  std::vector<std::size_t> starts;
  for (std::size_t i = from == std::string::npos ? 0 : from; i < text.size(); ++i) {
    if (text[i] == '\n') starts.push_back(i + 1);
  }
  if (starts.empty()) return text + "\n" + line;
  std::string changed = text;
  changed.insert(starts[pick(random, starts.size())], line);
  return changed;
}

// The edits of each kind of file, the faults of its language and harmless non-ASCII text that moves them.
const std::map<std::string, std::vector<Mutation>>& mutations() {
  static const std::map<std::string, std::vector<Mutation>> table = {
      {"page",
       {
           [](const std::string& t, std::mt19937&) { return t + "\nCafé 😀 (oops\n"; },
           [](const std::string& t, std::mt19937& r) { return insert_line(t, "(^-^)", "Grüße 😀 (ñ\n", r); },
           [](const std::string& t, std::mt19937& r) { return insert_line(t, "(^-^)", "Ünïcödé ✓ 😀 text.\n", r); },
           [](const std::string& t, std::mt19937&) { return replace_first(t, "\"title\" >~< \"", "\"title\" >~< \"Ä 😀\" = \""); },
           [](const std::string& t, std::mt19937&) { return replace_first(t, "\"title\" >~< \"", "\"title\" >~< \"é😀 \\q"); },
           [](const std::string& t, std::mt19937&) { return replace_first(t, "\"layout\" >~< \"", "\"layout\" >~< \"nope-"); },
           [](const std::string& t, std::mt19937&) { return replace_first(t, "\"description\"", "\"descriptio\""); },
           [](const std::string& t, std::mt19937&) { return replace_first(t, "(^-^)", "(^-^"); },
           with_crlf,
       }},
      {"layout",
       {
           [](const std::string& t, std::mt19937&) { return t + "<b>é 😀</b>{{ endfor }}\n"; },
           [](const std::string& t, std::mt19937&) { return t + "<b>é 😀</b>{ page.nope }\n"; },
           [](const std::string& t, std::mt19937& r) { return insert_line(t, "", "<i>ü 😀</i>{ page.url }\n", r); },
           [](const std::string& t, std::mt19937& r) { return insert_line(t, "", "{{ call nobody with page }}\n", r); },
           [](const std::string& t, std::mt19937& r) { return insert_line(t, "", "{{ if page.url }}{ page.data.nope }{{ endif }}\n", r); },
           with_crlf,
       }},
      {"config",
       {
           [](const std::string& t, std::mt19937&) { return t + "\n\"note\" >~< \"é 😀\" x"; },
           [](const std::string& t, std::mt19937&) { return replace_first(t, "[\"posts\"]", "[\"postz\"]"); },
           [](const std::string& t, std::mt19937&) { return replace_first(t, "\"static\", ", "\"statik\", "); },
           [](const std::string& t, std::mt19937&) { return replace_first(t, "\"site_name\"", "\"site_nom\""); },
       }},
      {"data",
       {
           [](const std::string& t, std::mt19937&) { return "# Café 😀\n" + t + "\n\"x\" >~< \"ü 😀\" -1"; },
           [](const std::string& t, std::mt19937&) { return replace_first(t, "\"items\"", "\"itemz\""); },
           [](const std::string& t, std::mt19937&) { return replace_first(t, "\"url\"", "\"ürl\""); },
           with_crlf,
       }},
  };
  return table;
}

class Sequence {
 public:
  Sequence(unsigned seed, const stdfs::path& scratch)
      : random_(seed), utf8_(seed % 2 == 1), scratch_(scratch), site_((scratch / "site").string()),
        server_(scratch / "server.log") {
    stdfs::copy(TARNEL_EXAMPLE_SITE, site_, stdfs::copy_options::recursive);
    stdfs::remove_all(site_ + "/public");
    for (const auto& entry : stdfs::recursive_directory_iterator(site_)) {
      const std::string relative = entry.path().lexically_relative(site_).string();
      if (entry.is_regular_file() && !kind_of(relative).empty()) {
        files_[relative] = FileState{read_file(entry.path()), std::nullopt};
        original_[relative] = *files_[relative].disk;
      }
    }
    Json capabilities = Json::object();
    if (utf8_) capabilities["general"] = {{"positionEncodings", {"utf-8", "utf-16"}}};
    request("initialize", {{"rootUri", uri_of(site_)}, {"capabilities", capabilities}});
    notify("initialized", Json::object());
  }

  bool started() const { return server_.started(); }
  bool utf8() const { return utf8_; }

  // Shuts the server down as an editor does: empty when it ends with status 0 and its log shows no
  // report of a sanitizer, otherwise what went wrong.
  std::string end() {
    request("shutdown", nullptr);
    notify("exit", nullptr);
    const int status = server_.finish();
    const std::string log = read_file(scratch_ / "server.log");
    if (status == 0 && log.find("Sanitizer") == std::string::npos && log.find("runtime error") == std::string::npos) return "";
    return "the server ended with status " + std::to_string(status) + ", its log:\n" + log;
  }

  // One random step; what it did, for the report.
  std::string step() {
    for (;;) {
      const std::string done = try_step();
      if (!done.empty()) return done;
    }
  }

  // Waits for the server's diagnostics to reach what the programs report for the project as saved; an
  // empty text when they do, otherwise what differs.
  std::string compare() {
    const auto [expected, first] = programs_report();
    std::string problem;
    if (first) problem = *first;
    const auto deadline = Clock::now() + kSettleLimit;
    std::multiset<Problem> got;
    for (;;) {
      bool alive = server_.pump(std::chrono::milliseconds(20));
      for (const Json& message : server_.take()) take(message);
      got = published();
      if (got == expected && problem.empty()) return "";
      if (!alive || Clock::now() > deadline || !problem.empty()) break;
    }
    if (!problem.empty()) return problem;
    return "the server's error diagnostics:" + show(got) + "\n  `tarnel-serve --check` on the saved copy:" + show(expected) +
           "\n  the server's log:\n" + read_file(scratch_ / "server.log");
  }

 private:
  std::string try_step() {
    std::vector<std::string> paths;
    std::vector<std::string> open;
    std::vector<std::string> on_disk;
    for (const auto& [path, file] : files_) {
      paths.push_back(path);
      if (file.buffer) open.push_back(path);
      if (file.disk) on_disk.push_back(path);
    }
    switch (pick(random_, 12)) {
      case 0:
      case 1: {  // open a file of the project
        const std::string& path = on_disk[pick(random_, on_disk.size())];
        FileState& file = files_[path];
        if (file.buffer) return "";
        file.buffer = file.disk;
        open_buffer(path, *file.buffer);
        return "open " + path;
      }
      case 2: {  // open a page that is not on disk yet
        const std::string path = (pick(random_, 2) == 0 ? "posts/draft-" : "pages/draft-") + std::to_string(++made_) + ".epellum";
        files_[path] = FileState{std::nullopt, new_page("Entwurf", pick(random_, 3) == 0 ? "nope" : "base")};
        open_buffer(path, *files_[path].buffer);
        return "open new " + path;
      }
      case 3:
      case 4:
      case 5: {  // type into an open buffer
        if (open.empty()) return "";
        const std::string& path = open[pick(random_, open.size())];
        return change_buffer(path) ? "change " + path : "";
      }
      case 6: {  // save, in place or through a file renamed over the old one
        if (open.empty()) return "";
        const std::string& path = open[pick(random_, open.size())];
        FileState& file = files_[path];
        file.disk = file.buffer;
        const bool renamed = pick(random_, 2) == 0;
        write_disk(path, *file.disk, renamed);
        notify("textDocument/didSave", {{"textDocument", {{"uri", uri_of(site_ + "/" + path)}}}});
        return (renamed ? "save through a rename " : "save ") + path;
      }
      case 7: {  // close
        if (open.empty()) return "";
        const std::string& path = open[pick(random_, open.size())];
        FileState& file = files_[path];
        file.buffer.reset();
        notify("textDocument/didClose", {{"textDocument", {{"uri", uri_of(site_ + "/" + path)}}}});
        if (!file.disk) files_.erase(path);
        return "close " + path;
      }
      case 8:
      case 9: {  // a file changed on disk: a fault, harmless text, or back to how it was
        const std::string& path = on_disk[pick(random_, on_disk.size())];
        FileState& file = files_[path];
        std::string text;
        const auto& kinds = mutations().at(kind_of(path));
        if (original_.contains(path) && pick(random_, 3) == 0) {
          text = original_[path];
        } else {
          text = kinds[pick(random_, kinds.size())](*file.disk, random_);
        }
        if (text == *file.disk) return "";
        file.disk = text;
        write_disk(path, text, false);
        return "disk edit " + path + tell({{path, 2}});
      }
      case 10: {  // a page added on disk, or one removed
        if (pick(random_, 2) == 0) {
          const std::string path = (pick(random_, 2) == 0 ? "posts/new-" : "pages/new-") + std::to_string(++made_) + ".epellum";
          files_[path] = FileState{new_page("Neu 😀", pick(random_, 4) == 0 ? "nope" : "post"), std::nullopt};
          write_disk(path, *files_[path].disk, false);
          return "disk add " + path + tell({{path, 1}});
        }
        std::vector<std::string> pages;
        for (const std::string& path : on_disk) {
          if (kind_of(path) == "page" && path != "index.epellum") pages.push_back(path);
        }
        if (pages.empty()) return "";
        const std::string path = pages[pick(random_, pages.size())];
        stdfs::remove(site_ + "/" + path);
        files_[path].disk.reset();
        if (!files_[path].buffer) files_.erase(path);
        return "disk remove " + path + tell({{path, 3}});
      }
      default: {  // a page or a layout renamed on disk (one that is not open)
        std::vector<std::string> closed;
        for (const std::string& path : on_disk) {
          const std::string kind = kind_of(path);
          if ((kind == "page" || kind == "layout") && !files_[path].buffer) closed.push_back(path);
        }
        if (closed.empty()) return "";
        const std::string from = closed[pick(random_, closed.size())];
        const std::string extension = stdfs::path(from).extension().string();
        const std::string to = stdfs::path(from).replace_extension().string() + "-moved" + extension;
        if (files_.contains(to)) return "";
        stdfs::rename(site_ + "/" + from, site_ + "/" + to);
        files_[to] = FileState{files_[from].disk, std::nullopt};
        if (original_.contains(from)) original_[to] = original_[from];
        files_.erase(from);
        return "disk rename " + from + " to " + to + tell({{from, 3}, {to, 1}});
      }
    }
  }

  // Tells the server of changes on disk, or leaves them to its watching.
  std::string tell(const std::vector<std::pair<std::string, int>>& changes) {
    if (pick(random_, 2) == 0) return " (not told)";
    Json list = Json::array();
    for (const auto& [path, type] : changes) list.push_back({{"uri", uri_of(site_ + "/" + path)}, {"type", type}});
    notify("workspace/didChangeWatchedFiles", {{"changes", list}});
    return " (told)";
  }

  void write_disk(const std::string& path, const std::string& text, bool through_rename) {
    if (!through_rename) return write_file(site_ + "/" + path, text);
    const std::string temporary = site_ + "/" + path + ".swp~";
    write_file(temporary, text);
    stdfs::rename(temporary, site_ + "/" + path);
  }

  void open_buffer(const std::string& path, const std::string& text) {
    const std::string kind = kind_of(path);
    notify("textDocument/didOpen", {{"textDocument", {{"uri", uri_of(site_ + "/" + path)},
                                                      {"languageId", kind == "page" ? "epellum" : kind == "layout" ? "tarnel-layout" : "vkd"},
                                                      {"version", ++version_},
                                                      {"text", text}}}});
  }

  // A fault or harmless text typed into the buffer, or the buffer taken back to the file's original
  // text: the differing middle taken out, then the new one typed in up to three pieces.
  bool change_buffer(const std::string& path) {
    FileState& file = files_[path];
    const std::string before = *file.buffer;
    const auto& kinds = mutations().at(kind_of(path));
    std::string after;
    if (original_.contains(path) && pick(random_, 3) == 0) {
      after = original_[path];
    } else {
      after = kinds[pick(random_, kinds.size())](before, random_);
    }
    if (after == before) return false;
    std::size_t prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix]) ++prefix;
    const auto continuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
    while (prefix > 0 && ((prefix < before.size() && continuation(before[prefix])) || (prefix < after.size() && continuation(after[prefix])))) --prefix;
    std::size_t suffix = 0;
    while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
      ++suffix;
    }
    while (suffix > 0 && (continuation(before[before.size() - suffix]) || continuation(after[after.size() - suffix]))) --suffix;
    // Nor between the CR and the LF of a line break.
    const auto splits = [](const std::string& t, std::size_t at) { return at > 0 && at < t.size() && t[at - 1] == '\r' && t[at] == '\n'; };
    while (prefix > 0 && (splits(before, prefix) || splits(after, prefix))) --prefix;
    while (suffix > 0 && (splits(before, before.size() - suffix) || splits(after, after.size() - suffix))) --suffix;
    std::string text = before;
    Json changes = Json::array();
    const auto change = [&](std::size_t start, std::size_t end, const std::string& insert) {
      changes.push_back({{"range", {{"start", position_json(text, start, utf8_)}, {"end", position_json(text, end, utf8_)}}},
                         {"text", insert}});
      text.replace(start, end - start, insert);
    };
    if (before.size() - suffix > prefix) change(prefix, before.size() - suffix, "");
    const std::string middle = after.substr(prefix, after.size() - suffix - prefix);
    std::size_t at = 0;
    for (std::size_t pieces = 1 + pick(random_, 3); at < middle.size() && pieces > 0; --pieces) {
      std::size_t length = pieces == 1 ? middle.size() - at : 1 + pick(random_, middle.size() - at);
      while (at + length < middle.size() && (continuation(middle[at + length]) || splits(middle, at + length))) ++length;
      change(prefix + at, prefix + at, middle.substr(at, length));
      at += length;
    }
    EXPECT_EQ(text, after);
    file.buffer = after;
    notify("textDocument/didChange", {{"textDocument", {{"uri", uri_of(site_ + "/" + path)}, {"version", ++version_}}},
                                      {"contentChanges", changes}});
    return true;
  }

  // `tarnel-serve --check` on a copy of the project with every buffer saved, and `tarnel build` on a
  // second copy: the check's problems, and a complaint when the build's text is not the first of them.
  std::pair<std::multiset<Problem>, std::optional<std::string>> programs_report() const {
    const std::string copy = (scratch_ / "saved").string();
    const std::string built = (scratch_ / "built").string();
    for (const std::string& target : {copy, built}) {
      stdfs::remove_all(target);
      stdfs::copy(site_, target, stdfs::copy_options::recursive);
      for (const auto& [path, file] : files_) {
        if (file.buffer) write_file(target + "/" + path, *file.buffer);
      }
    }
    const e2e::RunResult checked = e2e::run_program(TARNEL_SERVE_BINARY, {"--check", copy}, scratch_.string());
    const e2e::RunResult build = e2e::run_program(e2e::tarnel_binary(), {"build", built}, scratch_.string());
    // Messages that name a path of the project name it in the copy: mapped back.
    const auto mapped = [this](std::string text, const std::string& from) {
      for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + site_.size())) {
        text.replace(at, from.size(), site_);
      }
      return text;
    };
    std::vector<Problem> lines = check_lines(checked.err, copy);
    for (Problem& line : lines) line.message = mapped(line.message, copy);
    const std::string build_err = mapped(build.err, built);
    std::optional<std::string> complaint;
    if (checked.exit_code != (lines.empty() ? 0 : 1) || checked.signal != 0) {
      complaint = "`tarnel-serve --check` ended with status " + std::to_string(checked.exit_code) + ", printing:\n" + checked.err;
    } else if (build.exit_code == 0 && !lines.empty()) {
      complaint = "`tarnel build` succeeds where `tarnel-serve --check` reports:\n" + checked.err;
    } else if (build.exit_code != 0 && lines.empty()) {
      complaint = "`tarnel build` fails with\n" + build_err + "where `tarnel-serve --check` reports nothing";
    } else if (build.exit_code != 0 && lines.front().message + "\n" != build_err) {
      complaint = "`tarnel build` fails with\n" + build_err + "where the first line of `tarnel-serve --check` is\n" + checked.err;
    }
    return {std::multiset<Problem>(lines.begin(), lines.end()), complaint};
  }

  void take(const Json& message) {
    if (message.value("method", "") != "textDocument/publishDiagnostics") return;
    const Json& params = message["params"];
    diagnostics_[path_of(params["uri"].get<std::string>())] = params["diagnostics"];
  }

  // The error diagnostics last published for each file, placed as the check places them: the line and
  // byte column in the file's text as saved.
  std::multiset<Problem> published() const {
    std::multiset<Problem> problems;
    const std::string prefix = site_ + "/";
    for (const auto& [path, diagnostics] : diagnostics_) {
      const std::string relative = path.starts_with(prefix) ? path.substr(prefix.size()) : path;
      std::string text;
      if (const auto found = files_.find(relative); found != files_.end()) {
        text = found->second.buffer ? *found->second.buffer : found->second.disk.value_or("");
      } else if (stdfs::exists(path)) {
        text = read_file(path);
      }
      for (const Json& diagnostic : diagnostics) {
        if (diagnostic.value("severity", 0) != 1) continue;
        const Json& start = diagnostic["range"]["start"];
        const std::size_t line = start["line"].get<std::size_t>();
        problems.insert({relative, line + 1, byte_column(text, line, start["character"].get<std::size_t>(), utf8_),
                         diagnostic["message"].get<std::string>()});
      }
    }
    return problems;
  }

  void notify(const std::string& method, Json params) {
    EXPECT_TRUE(server_.send({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}})) << method;
  }
  void request(const std::string& method, Json params) {
    EXPECT_TRUE(server_.send({{"jsonrpc", "2.0"}, {"id", ++requests_}, {"method", method}, {"params", std::move(params)}})) << method;
  }

  std::mt19937 random_;
  bool utf8_;
  stdfs::path scratch_;
  std::string site_;
  LspProcess server_;
  std::map<std::string, FileState> files_;      // by path relative to the project
  std::map<std::string, std::string> original_;  // the example site's text, by path
  std::map<std::string, Json> diagnostics_;      // the last published, by path
  long long version_ = 0;
  int requests_ = 0;
  int made_ = 0;
};

class Scratch {
 public:
  Scratch() {
    std::string pattern = (stdfs::temp_directory_path() / "tarnel-lsp-exact.XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~Scratch() {
    if (!path_.empty() && !testing::Test::HasFailure()) stdfs::remove_all(path_);
  }
  const stdfs::path& path() const { return path_; }

 private:
  stdfs::path path_;
};

std::vector<unsigned> seeds() {
  if (const char* chosen = std::getenv("TARNEL_LSP_SEED")) return {static_cast<unsigned>(std::strtoul(chosen, nullptr, 10))};
  std::vector<unsigned> all;
  for (unsigned seed = 1, last = env_flag("TARNEL_LSP_LONG") ? 60 : 8; seed <= last; ++seed) all.push_back(seed);
  return all;
}

int step_count() {
  if (const char* count = std::getenv("TARNEL_LSP_STEPS")) return std::atoi(count);
  return env_flag("TARNEL_LSP_LONG") ? 150 : 60;
}

class Exactness : public testing::TestWithParam<unsigned> {};

TEST_P(Exactness, ErrorDiagnosticsAreWhatTheProgramsReportForTheSavedProject) {
  const unsigned seed = GetParam();
  Scratch scratch;
  ASSERT_FALSE(scratch.path().empty());
  Sequence sequence(seed, scratch.path());
  ASSERT_TRUE(sequence.started());
  std::string trail = std::string("\n  initialize (") + (sequence.utf8() ? "UTF-8" : "UTF-16") + " positions)";
  const bool verbose = env_flag("TARNEL_LSP_VERBOSE");
  for (int i = 0, count = step_count(); i <= count; ++i) {
    if (i > 0) {
      trail += "\n  " + std::to_string(i) + ". " + sequence.step();
      if (verbose) std::fprintf(stderr, "seed %u, step%s\n", seed, trail.substr(trail.rfind('\n')).c_str());
    }
    const std::string difference = sequence.compare();
    ASSERT_TRUE(difference.empty()) << "seed " << seed << " (replay: TARNEL_LSP_SEED=" << seed << " TARNEL_LSP_STEPS=" << i
                                    << "), after:" << trail << "\n  " << difference << "\n  the project is kept in "
                                    << scratch.path().string();
  }
  const std::string ended = sequence.end();
  EXPECT_TRUE(ended.empty()) << "seed " << seed << ": " << ended;
}

INSTANTIATE_TEST_SUITE_P(Seeds, Exactness, testing::ValuesIn(seeds()),
                         [](const testing::TestParamInfo<unsigned>& run) { return "Seed_" + std::to_string(run.param); });

}  // namespace
}  // namespace tarnel::lsp
