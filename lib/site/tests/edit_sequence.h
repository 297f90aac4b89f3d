#pragma once
// Random edit sequences against a site model: a small project in a scratch directory is edited the ways
// people and tools edit one (writes, saves through a temporary file, renames, links, folders that come and
// go, a configuration that breaks or goes, unsaved buffers), the model is told as a watcher would tell it
// (or told that nothing is known, as after a lost queue of notices), reads fail now and then for a passing
// reason, and after each refresh the model must show what a fresh model on the same files shows. The
// choices come from a seed (the test) or from the fuzzer's bytes (the fuzz target). No test framework here.

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "model_state.h"
#include "tarnel/os_error.h"
#include "tarnel/site/model.h"

namespace tarnel::site::testing {

/// Where the choices come from: a seed, or a fuzzer's bytes (zeros once they run out).
class Choices {
 public:
  explicit Choices(std::uint64_t seed) : random_(seed) {}
  Choices(const std::uint8_t* data, std::size_t size) : data_(data), size_(size), from_bytes_(true) {}

  /// A number below `n` (n > 0).
  std::size_t below(std::size_t n) {
    if (!from_bytes_) return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
    if (next_ >= size_) return 0;
    return data_[next_++] % n;
  }
  bool exhausted() const { return from_bytes_ && next_ >= size_; }

 private:
  std::mt19937_64 random_;
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t next_ = 0;
  bool from_bytes_ = false;
};

/// The disk, where a read can be made to fail once with a passing error.
class FlakyFiles final : public FilesOver {
 public:
  FlakyFiles() : FilesOver(disk_files()) {}
  Status read(const std::string& path, std::string& out, std::optional<FileStamp>& stamp) override {
    if (fail_read_ > 0 && --fail_read_ == 0) {
      stamp.reset();
      return fail(os_error_text(EMFILE));
    }
    return disk_files().read(path, out, stamp);
  }
  std::optional<FileStamp> stamp(const std::string& path) override { return disk_files().stamp(path); }
  /// The `n`th read from now fails with "Too many open files" (0: none).
  void fail_read(std::size_t n) { fail_read_ = n; }

 private:
  std::size_t fail_read_ = 0;
};

class EditSequence {
 public:
  /// A project below `root` (a scratch directory that exists and is empty).
  EditSequence(std::string root, Choices& choices) : root_(std::move(root)), site_(root_ + "/site"), choices_(choices) {
    write_file("config.vkd", configs()[0]);
    write_file("layouts/page.layout", layouts()[0]);
    write_file("layouts/home.layout", layouts()[1]);
    write_file("layouts/menu.layout", layouts()[2]);
    write_file("data/menu.vkd", datas()[0]);
    write_file("static/s.css", "body{}");
    for (const char* page : {"index", "a", "posts/a", "posts/b", "deep/x/y"}) write_file(page_path(page), page_text());
    model_ = std::make_unique<SiteModel>(site_, SiteModel::Mode::Preview, files_);
    model_->refresh(ChangeSet{true, true, {}, {}});
  }

  /// Makes one step: a few edits, a refresh, the comparison. Gives the first difference, or "".
  std::string step() {
    ChangeSet changes;
    const std::size_t edits = choices_.below(10) == 0 ? 20 : 1 + choices_.below(3);  // now and then a burst
    const bool lost = choices_.below(6) == 0;  // the notices are lost: nothing is known
    for (std::size_t i = 0; i < edits; ++i) edit(changes, lost);
    if (lost) changes = ChangeSet{true, false, {}, {}};
    const bool flaky = choices_.below(8) == 0;
    if (flaky) files_.fail_read(1 + choices_.below(6));
    log_ += lost ? "refresh knowing nothing" : "refresh";
    log_ += flaky ? " with a failing read\n" : "\n";
    model_->refresh(changes);
    const bool failed_read = flaky && model_->needs_retry();
    files_.fail_read(0);
    if (failed_read) return "";  // a verdict for a passing reason; the next step must be right again
    const std::string fresh = fresh_state();
    const std::string state = state_of(*model_);
    if (state == fresh) return "";
    std::string pages;
    for (const PageInput& page : model_->site().pages()) pages += "  " + page.source + "\n";
    return "after the edits\n" + log_ + "the model shows\n" + state + "\nfrom the pages\n" + pages +
           "a fresh model shows\n" + fresh;
  }

 private:
  static const std::vector<std::string>& configs() {
    static const std::vector<std::string> all = {
        "\"dist_dir\" >~< \"out\" \"iter_content\" >~< [\"posts\"] \"copy_files\" >~< [\"static\"]",
        "\"dist_dir\" >~< \"out\"",
        "\"dist_dir\" >~< \"public\" \"iter_content\" >~< [\"posts\", \"deep\"]",
        "\"dist_dir\" >~< 1",
    };
    return all;
  }
  static const std::vector<std::string>& layouts() {
    static const std::vector<std::string> all = {
        "<{ page.data.title }:{ page.content }>",
        "{{ for p in site.iter_content.posts }}[{ p.data.title }]{{ endfor }}",
        "{{ for l in data.menu.items }}{ l.name }{{ endfor }}|{ page.url }",
        "{{ if }}",
        "({ site.config.dist_dir })",
    };
    return all;
  }
  static const std::vector<std::string>& datas() {
    static const std::vector<std::string> all = {
        "\"items\" >~< [| \"name\" >~< \"Home\" |]",
        "\"items\" >~< [| \"name\" >~< \"Other\" |]",
        "\"items\" >~< []",
        "\"items\" >~< 5",
    };
    return all;
  }
  static std::vector<std::string> page_names() {
    return {"index", "a", "b", "posts/a", "posts/b", "posts/c", "deep/x/y", "deep/z"};
  }
  static std::string page_path(const std::string& name) { return name + ".epellum"; }

  std::string page_text() {
    static const char* const titles[] = {"T", "Title", "5"};
    static const char* const layout_names[] = {"page", "home", "menu", "gone"};
    const std::size_t title = choices_.below(3);
    std::string text = title == 2 ? "\"title\" >~< 5" : std::string("\"title\" >~< \"") + titles[title] + "\"";
    text += std::string(" \"layout\" >~< \"") + layout_names[choices_.below(4)] + "\" \"description\" >~< \"D\"";
    text += "(^-^)body " + std::to_string(counter_++);
    return text;
  }

  std::string at(const std::string& relative) const { return site_ + "/" + relative; }
  bool exists(const std::string& relative) const {
    struct stat status {};
    return ::lstat(at(relative).c_str(), &status) == 0;
  }
  void write_file(const std::string& relative, const std::string& bytes) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(at(relative)).parent_path(), ignored);
    std::ofstream(at(relative), std::ios::binary | std::ios::trunc) << bytes;
  }
  // A path created or removed: named, and a change of structure where a folder came or went with it
  // (or, at random, always: a watcher may tell either way).
  void entry(ChangeSet& changes, const std::string& relative, bool folder_changed) {
    changes.files.push_back(at(relative));
    if (folder_changed || choices_.below(2) == 0) {
      changes.structure = true;
    } else {
      changes.entries.push_back(at(relative));
    }
  }
  bool has_folder(const std::string& relative) const {
    std::error_code ignored;
    return std::filesystem::is_directory(std::filesystem::path(at(relative)).parent_path(), ignored);
  }
  // Writes `relative`; in a step whose notices are lost, with a size it did not have, so that its stamp
  // shows the change even within one tick of the clock.
  void write_named(ChangeSet& changes, const std::string& relative, std::string bytes, bool lost) {
    if (lost) {
      struct stat status {};
      if (::stat(at(relative).c_str(), &status) == 0 && static_cast<std::size_t>(status.st_size) == bytes.size()) {
        bytes += ' ';
      }
    }
    // A link is replaced by the file, not written through (which would make a file the notices miss).
    struct stat own {};
    if (::lstat(at(relative).c_str(), &own) == 0 && !S_ISREG(own.st_mode)) {
      std::error_code ignored;
      std::filesystem::remove_all(at(relative), ignored);
      entry(changes, relative, S_ISDIR(own.st_mode));
    }
    const bool existed = exists(relative);
    const bool folder = has_folder(relative);
    write_file(relative, bytes);
    if (existed) {
      changes.files.push_back(at(relative));
    } else {
      entry(changes, relative, !folder);
    }
  }

  void edit(ChangeSet& changes, bool lost) {
    const auto names = page_names();
    const std::string page = page_path(names[choices_.below(names.size())]);
    const std::string other = page_path(names[choices_.below(names.size())]);
    std::error_code ignored;
    switch (choices_.below(15)) {
      case 0:
      case 1:
        log_ += "write " + page + "\n";
        write_named(changes, page, page_text(), lost);
        break;
      case 2:
        if (!exists(page)) break;
        log_ += "remove " + page + "\n";
        std::filesystem::remove(at(page), ignored);
        entry(changes, page, false);
        break;
      case 3: {
        if (!exists(page) || page == other) break;
        log_ += "rename " + page + " to " + other + "\n";
        const bool folder = has_folder(other);
        std::filesystem::create_directories(std::filesystem::path(at(other)).parent_path(), ignored);
        std::filesystem::rename(at(page), at(other), ignored);
        entry(changes, page, false);
        entry(changes, other, !folder);
        break;
      }
      case 4: {  // an editor's save: a temporary file renamed over the page
        if (!has_folder(page)) break;
        log_ += "save " + page + " through a temporary file\n";
        const std::string temporary = page + ".tmp";
        write_file(temporary, page_text());
        std::filesystem::rename(at(temporary), at(page), ignored);
        entry(changes, temporary, false);
        entry(changes, page, false);
        break;
      }
      case 5: {
        static const char* const names_of[] = {"layouts/page.layout", "layouts/home.layout", "layouts/menu.layout"};
        const std::string layout = names_of[choices_.below(3)];
        if (choices_.below(4) == 0 && exists(layout)) {
          log_ += "remove " + layout + "\n";
          std::filesystem::remove(at(layout), ignored);
          entry(changes, layout, false);
        } else {
          const std::string& text = layouts()[choices_.below(layouts().size())];
          log_ += "write " + layout + ": " + text + "\n";
          write_named(changes, layout, text, lost);
        }
        break;
      }
      case 6: {
        const std::string data = choices_.below(3) == 0 ? "data/extra.vkd" : "data/menu.vkd";
        if (choices_.below(4) == 0 && exists(data)) {
          log_ += "remove " + data + "\n";
          std::filesystem::remove(at(data), ignored);
          entry(changes, data, false);
        } else {
          const std::string& text = datas()[choices_.below(datas().size())];
          log_ += "write " + data + ": " + text + "\n";
          write_named(changes, data, text, lost);
        }
        break;
      }
      case 7:
        if (choices_.below(5) == 0 && exists("config.vkd")) {
          log_ += "remove config.vkd\n";
          std::filesystem::remove(at("config.vkd"), ignored);
          entry(changes, "config.vkd", false);
        } else {
          const std::string& text = configs()[choices_.below(configs().size())];
          log_ += "write config.vkd: " + text + "\n";
          write_named(changes, "config.vkd", text, lost);
        }
        break;
      case 8: {  // a page that is a link to another page (or to nothing)
        if (page == other) break;
        log_ += "link " + page + " to " + other + "\n";
        const bool folder = has_folder(page);
        std::filesystem::remove(at(page), ignored);
        std::filesystem::create_directories(std::filesystem::path(at(page)).parent_path(), ignored);
        const auto folder_of_page = std::filesystem::path(at(page)).parent_path();
        std::filesystem::create_symlink(std::filesystem::relative(at(other), folder_of_page, ignored), at(page), ignored);
        entry(changes, page, !folder);
        break;
      }
      case 9: {  // a folder goes, or comes back in place of a file
        const std::string folder = choices_.below(2) == 0 ? "deep" : "posts";
        log_ += "remove the folder " + folder + "\n";
        std::filesystem::remove_all(at(folder), ignored);
        changes.files.push_back(at(folder));
        changes.structure = true;
        if (choices_.below(2) == 0) {
          log_ += "write a file " + folder + "\n";
          write_file(folder, "not a folder");
        }
        break;
      }
      case 10: {  // the same size written again with the modification time given back
        if (lost || !exists(page)) break;
        struct stat before {};
        if (::lstat(at(page).c_str(), &before) != 0 || !S_ISREG(before.st_mode)) break;
        std::string text = page_text();
        text.resize(static_cast<std::size_t>(before.st_size), ' ');
        log_ += "rewrite " + page + " at the same size and time\n";
        write_file(page, text);
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ::utimensat(AT_FDCWD, at(page).c_str(), times, 0);
        changes.files.push_back(at(page));
        break;
      }
      case 11: {  // an editor's unsaved buffer, set or cleared
        const std::string target = choices_.below(4) == 0 ? "layouts/page.layout" : page;
        if (buffers_.contains(target) && choices_.below(2) == 0) {
          log_ += "clear the buffer of " + target + "\n";
          buffers_.erase(target);
          model_->clear_buffer(at(target));
        } else {
          std::string text = target.ends_with(".layout") ? layouts()[choices_.below(layouts().size())] : page_text();
          log_ += "buffer " + target + ": " + text + "\n";
          buffers_[target] = text;
          model_->set_buffer(at(target), std::move(text));
        }
        break;
      }
      case 12: {  // a folder renamed or moved, within the project
        static const char* const folders[] = {"posts", "deep", "deep/x", "notes"};
        const std::string from = folders[choices_.below(4)];
        const std::string to = folders[choices_.below(4)];
        if (from == to || to.starts_with(from + "/") || !std::filesystem::is_directory(at(from), ignored)) break;
        log_ += "move the folder " + from + " to " + to + "\n";
        std::filesystem::remove_all(at(to), ignored);
        std::filesystem::create_directories(std::filesystem::path(at(to)).parent_path(), ignored);
        std::filesystem::rename(at(from), at(to), ignored);
        changes.files.push_back(at(from));
        changes.files.push_back(at(to));
        changes.structure = true;
        break;
      }
      case 13: {  // a page that is a link to itself, to a folder, or to a file outside the project
        const std::size_t kind = choices_.below(3);
        const std::string target = kind == 0 ? std::filesystem::path(page).filename().string()
                                   : kind == 1 ? std::string("..")
                                               : std::string(root_ + "/outside.epellum");
        if (kind == 2) {
          std::ofstream(target, std::ios::trunc) << page_text();
        }
        log_ += "link " + page + " to " + target + "\n";
        const bool folder = has_folder(page);
        std::filesystem::remove_all(at(page), ignored);
        std::filesystem::create_directories(std::filesystem::path(at(page)).parent_path(), ignored);
        std::filesystem::create_symlink(target, at(page), ignored);
        entry(changes, page, !folder);
        break;
      }
      case 14: {  // the file outside the project that a page may link to; only a check of every stamp sees it
        if (!lost) break;
        log_ += "write the file outside the project\n";
        std::string text = page_text();
        struct stat status {};
        const std::string outside = root_ + "/outside.epellum";
        if (::stat(outside.c_str(), &status) == 0 && static_cast<std::size_t>(status.st_size) == text.size()) text += ' ';
        std::ofstream(outside, std::ios::trunc) << text;
        break;
      }
      default:
        break;
    }
  }

  std::string fresh_state() {
    SiteModel fresh(site_, SiteModel::Mode::Preview);
    for (const auto& [path, bytes] : buffers_) fresh.set_buffer(at(path), bytes);
    fresh.refresh(ChangeSet{true, true, {}, {}});
    return state_of(fresh);
  }

  std::string root_;
  std::string site_;
  Choices& choices_;
  FlakyFiles files_;
  std::unique_ptr<SiteModel> model_;
  std::map<std::string, std::string> buffers_;
  std::string log_;
  std::size_t counter_ = 0;
};

}  // namespace tarnel::site::testing
