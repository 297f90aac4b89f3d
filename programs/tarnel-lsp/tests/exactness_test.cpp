// Seeded random sequences of edits to a copy of the example site, through the server as an editor sends
// them: buffers opened, changed in pieces, saved and closed, files changed on disk in between. After
// each step the server's error diagnostics carry the same messages as the failures of the project with
// every buffer saved, as the preview's check finds them, and the failure `tarnel build` reports is among
// them. A failing sequence names its seed; TARNEL_LSP_SEED=N replays that one.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tarnel/file.h"
#include "tarnel/lsp/server.h"
#include "tarnel/lsp/text.h"
#include "tarnel/site/model.h"
#include "tarnel/site/pipeline.h"

namespace tarnel::lsp {
namespace {

namespace stdfs = std::filesystem;
using Json = nlohmann::json;

struct Fault {
  const char* kind;  // the files it applies to: "page", "layout", "config" or "data"
  std::string (*apply)(std::string);
};

std::string replace_first(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

const Fault kFaults[] = {
    {"page", [](std::string t) { return t + "\nCafé 😀 (oops\n"; }},
    {"page", [](std::string t) { return replace_first(t, "\"description\"", "\"descriptio\""); }},
    {"page", [](std::string t) { return replace_first(t, "\"title\"", "= \"title\""); }},
    {"page", [](std::string t) { return replace_first(t, "\"layout\" >~< \"", "\"layout\" >~< \"x"); }},
    {"layout", [](std::string t) { return t + "{{ page.url }}\n"; }},
    {"layout", [](std::string t) { return t + "{ page.nope }\n"; }},
    {"config", [](std::string t) { return t + "\nx"; }},
    {"data", [](std::string t) { return t + "\n-1"; }},
};

std::string read_file(const stdfs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const stdfs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

struct FileState {
  std::string kind;
  std::string original;
  std::vector<std::size_t> disk;                   // faults applied on disk
  std::optional<std::vector<std::size_t>> buffer;  // faults of the open buffer
};

std::string text_with(const FileState& file, const std::vector<std::size_t>& faults) {
  std::string text = file.original;
  for (const std::size_t fault : faults) text = kFaults[fault].apply(std::move(text));
  return text;
}

class Sequence {
 public:
  Sequence(unsigned seed, const stdfs::path& scratch) : random_(seed), scratch_(scratch), site_(scratch / "site") {
    stdfs::copy(TARNEL_EXAMPLE_SITE, site_, stdfs::copy_options::recursive);
    stdfs::remove_all(site_ / "public");
    for (const auto& entry : stdfs::recursive_directory_iterator(site_)) {
      const std::string path = entry.path().string();
      const std::string relative = entry.path().lexically_relative(site_).string();
      std::string kind;
      if (relative == "config.vkd") kind = "config";
      else if (path.ends_with(".epellum")) kind = "page";
      else if (path.ends_with(".layout")) kind = "layout";
      else if (relative.starts_with("data/") && path.ends_with(".vkd")) kind = "data";
      if (!kind.empty()) files_[path] = FileState{kind, read_file(entry.path()), {}, std::nullopt};
    }
    send({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"},
          {"params", {{"rootUri", uri_of_path(site_.string())}, {"capabilities", Json::object()}}}});
  }

  // One random step; a description of it for the failure message.
  std::string step() {
    std::vector<std::string> paths;
    for (const auto& [path, file] : files_) paths.push_back(path);
    const std::string path = paths[pick(paths.size())];
    FileState& file = files_[path];
    const std::string uri = uri_of_path(path);
    switch (pick(7)) {
      case 0:
      case 1:
      case 2:  // open, or change the open buffer in pieces
        if (!file.buffer) {
          file.buffer = file.disk;
          send(notification("textDocument/didOpen",
                            {{"textDocument", {{"uri", uri}, {"languageId", file.kind}, {"version", ++version_}, {"text", text_with(file, file.disk)}}}}));
          return "open " + path;
        }
        return change_buffer(path, file);
      case 3:  // save
        if (!file.buffer) return "nothing";
        file.disk = *file.buffer;
        write_file(path, text_with(file, file.disk));
        send(notification("textDocument/didSave", {{"textDocument", {{"uri", uri}}}}));
        return "save " + path;
      case 4:  // close
        if (!file.buffer) return "nothing";
        file.buffer.reset();
        send(notification("textDocument/didClose", {{"textDocument", {{"uri", uri}}}}));
        return "close " + path;
      default: {  // a change on disk, told as a watched file: a fault of its kind, or the faults of a file undone
        std::vector<std::string> faulted;
        for (const auto& [other, state] : files_) {
          if (!state.disk.empty() && !state.buffer) faulted.push_back(other);
        }
        std::string changed = path;
        if (!faulted.empty() && pick(2) == 0) {
          changed = faulted[pick(faulted.size())];
          files_[changed].disk.clear();
        } else {
          const std::vector<std::size_t> faults = faults_for(file.kind);
          if (faults.empty() || file.buffer) return "nothing";  // an open file changes in its editor
          file.disk.push_back(faults[pick(faults.size())]);
        }
        write_file(changed, text_with(files_[changed], files_[changed].disk));
        send(notification("workspace/didChangeWatchedFiles", {{"changes", {{{"uri", uri_of_path(changed)}, {"type", 2}}}}}));
        return "disk " + changed;
      }
    }
  }

  // The messages of the error diagnostics the server has published.
  std::multiset<std::string> published() {
    server_.handle_pending();
    server_.idle();
    for (const Json& message : sent_) {
      if (message.value("method", "") != "textDocument/publishDiagnostics") continue;
      std::vector<std::string> messages;
      for (const Json& diagnostic : message["params"]["diagnostics"]) {
        if (diagnostic["severity"] == 1) messages.push_back(diagnostic["message"]);
      }
      diagnostics_[message["params"]["uri"]] = std::move(messages);
    }
    sent_.clear();
    std::multiset<std::string> all;
    for (const auto& [uri, messages] : diagnostics_) all.insert(messages.begin(), messages.end());
    return all;
  }

  // A copy of the project with every buffer saved: the check's failures and the build's first.
  std::pair<std::set<std::string>, std::string> expected() const {
    const stdfs::path copy = scratch_ / "saved";
    stdfs::remove_all(copy);
    stdfs::copy(site_, copy, stdfs::copy_options::recursive);
    for (const auto& [path, file] : files_) {
      if (file.buffer) write_file(copy / stdfs::path(path).lexically_relative(site_), text_with(file, *file.buffer));
    }
    site::SiteModel model(copy.string(), site::SiteModel::Mode::Preview);
    model.refresh(site::ChangeSet{true, true, {}, {}});
    std::set<std::string> messages;
    for (const auto& failure : model.failures()) messages.insert(failure.display());
    auto built = site::build_site(copy.string());
    return {messages, built ? "" : built.error().display()};
  }

 private:
  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }

  std::vector<std::size_t> faults_for(const std::string& kind) const {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < std::size(kFaults); ++i) {
      if (kFaults[i].kind == kind) found.push_back(i);
    }
    return found;
  }

  // Adds a fault to the buffer, or undoes them all, as incremental changes: the new text's differing
  // middle typed in up to three pieces, in UTF-16 positions.
  std::string change_buffer(const std::string& path, FileState& file) {
    const std::string before = text_with(file, *file.buffer);
    const std::vector<std::size_t> faults = faults_for(file.kind);
    if (!file.buffer->empty() && (faults.empty() || pick(3) != 0)) {
      file.buffer->clear();
    } else if (!faults.empty()) {
      file.buffer->push_back(faults[pick(faults.size())]);
    } else {
      return "nothing";
    }
    const std::string after = text_with(file, *file.buffer);
    std::size_t prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix]) ++prefix;
    while (prefix > 0 && (static_cast<unsigned char>(after[prefix]) & 0xC0) == 0x80) --prefix;
    std::size_t suffix = 0;
    while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
      ++suffix;
    }
    while (suffix > 0 && (static_cast<unsigned char>(after[after.size() - suffix]) & 0xC0) == 0x80) --suffix;
    // First the old middle goes, then the new one is typed in pieces at the growing end.
    std::string text = before;
    Json changes = Json::array();
    const auto change = [&](std::size_t start, std::size_t end, const std::string& insert) {
      const Position from = position_at(text, start, Encoding::Utf16);
      const Position to = position_at(text, end, Encoding::Utf16);
      changes.push_back({{"range", {{"start", {{"line", from.line}, {"character", from.character}}},
                                    {"end", {{"line", to.line}, {"character", to.character}}}}},
                         {"text", insert}});
      text.replace(start, end - start, insert);
    };
    change(prefix, before.size() - suffix, "");
    const std::string middle = after.substr(prefix, after.size() - suffix - prefix);
    std::size_t at = 0;
    for (std::size_t pieces = 1 + pick(3); at < middle.size() && pieces > 0; --pieces) {
      std::size_t length = pieces == 1 ? middle.size() - at : 1 + pick(middle.size() - at);
      while (at + length < middle.size() && (static_cast<unsigned char>(middle[at + length]) & 0xC0) == 0x80) ++length;
      change(prefix + at, prefix + at, middle.substr(at, length));
      at += length;
    }
    EXPECT_EQ(text, after);
    send(notification("textDocument/didChange", {{"textDocument", {{"uri", uri_of_path(path)}, {"version", ++version_}}},
                                                 {"contentChanges", changes}}));
    return "change " + path;
  }

  static Json notification(const std::string& method, Json params) {
    return {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
  }
  void send(const Json& message) { server_.receive(message.dump()); }

  std::mt19937 random_;
  stdfs::path scratch_;
  stdfs::path site_;
  std::map<std::string, FileState> files_;
  long long version_ = 0;
  std::vector<Json> sent_;
  std::map<std::string, std::vector<std::string>> diagnostics_;
  Server server_{[this](std::string_view body) { sent_.push_back(Json::parse(body)); }};
};

TEST(Exactness, DiagnosticsAreTheFailuresOfTheProjectWithTheBuffersSaved) {
  std::vector<unsigned> seeds;
  if (const char* chosen = std::getenv("TARNEL_LSP_SEED")) {
    seeds.push_back(static_cast<unsigned>(std::strtoul(chosen, nullptr, 10)));
  } else {
    for (unsigned n = 1; n <= 20; ++n) seeds.push_back(n);
  }
  for (const unsigned seed : seeds) {
    std::string pattern = (stdfs::temp_directory_path() / "tarnel-lsp-exact.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const stdfs::path scratch = pattern;
    {
      Sequence sequence(seed, scratch);
      std::vector<std::string> steps;
      for (int i = 0; i < 40; ++i) {
        steps.push_back(sequence.step());
        const auto published = sequence.published();
        const auto [messages, first] = sequence.expected();
        std::string trail;
        for (const std::string& step : steps) trail += "\n  " + step;
        const std::set<std::string> distinct(published.begin(), published.end());
        ASSERT_EQ(distinct, messages) << "seed " << seed << " (TARNEL_LSP_SEED=" << seed << "), after:" << trail;
        if (!first.empty()) {
          ASSERT_TRUE(distinct.contains(first)) << "seed " << seed << ": " << first << trail;
        }
      }
    }
    stdfs::remove_all(scratch);
  }
}

}  // namespace
}  // namespace tarnel::lsp
