#pragma once
// Random edit sequences against a site model: a small project, in memory or in a scratch directory, is
// edited the ways people and tools edit one (writes, saves through a temporary file, renames, links to
// files, folders and outside the project, loops of links, folders that come and go or move out and back,
// a file replaced by a folder and back, permissions taken away and given back, a configuration that
// breaks or goes, unsaved buffers), the model is told as a watcher would tell it (or told that nothing is
// known, as after a lost queue of notices), reads and listings fail now and then for a passing reason,
// and after each refresh the model must show what a fresh model on the same files shows. The choices
// come from a seed (the test) or from the fuzzer's bytes (the fuzz target). No test framework here.

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <algorithm>
#include <cstdint>
#include <ctime>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "memory_files.h"
#include "model_state.h"
#include "tarnel/os_error.h"
#include "tarnel/path.h"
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

/// Where the project lives and how it is changed: the disk below a scratch directory, or a tree in
/// memory. The models read through source(); the edits are made with the calls below and checked with
/// the source's own questions.
class ProjectFiles {
 public:
  virtual ~ProjectFiles() = default;
  virtual FileSource& source() = 0;
  /// The directory that holds the project ("site") and the files outside it.
  virtual const std::string& root() const = 0;
  /// Writes a regular file, making its folders.
  virtual void write(const std::string& path, const std::string& bytes) = 0;
  virtual void make_directories(const std::string& path) = 0;
  /// Removes a file, a link or a whole folder.
  virtual void remove_all(const std::string& path) = 0;
  /// Renames over a file or an empty folder.
  virtual void rename(const std::string& from, const std::string& to) = 0;
  virtual void symlink(const std::string& target, const std::string& path) = 0;
  virtual void chmod(const std::string& path, mode_t permissions) = 0;
  virtual void set_modified(const std::string& path, std::timespec modified) = 0;
  /// The `n`th read or listing from now fails with "Too many open files" (0: none does).
  virtual void fail_later(std::size_t n) = 0;
  /// In memory every kind of edit runs; on disk those whose stamps and links only the disk can show.
  virtual bool in_memory() const = 0;
};

/// The disk, where a read or a listing can be made to fail once with a passing error.
class DiskProject final : public ProjectFiles {
 public:
  /// Below `root`, a scratch directory that exists and is empty.
  explicit DiskProject(std::string root) : root_(std::move(root)) {}

  FileSource& source() override { return files_; }
  const std::string& root() const override { return root_; }
  void write(const std::string& path, const std::string& bytes) override {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
  void make_directories(const std::string& path) override {
    std::error_code ignored;
    std::filesystem::create_directories(path, ignored);
  }
  void remove_all(const std::string& path) override {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  void rename(const std::string& from, const std::string& to) override {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(to).parent_path(), ignored);
    std::filesystem::rename(from, to, ignored);
  }
  void symlink(const std::string& target, const std::string& path) override {
    std::error_code ignored;
    std::filesystem::create_symlink(target, path, ignored);
  }
  void chmod(const std::string& path, mode_t permissions) override { ::chmod(path.c_str(), permissions); }
  void set_modified(const std::string& path, std::timespec modified) override {
    const struct timespec times[2] = {{0, UTIME_OMIT}, modified};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
  }
  void fail_later(std::size_t n) override { files_.fail_in = n; }
  bool in_memory() const override { return false; }

 private:
  class Flaky final : public FilesOver {
   public:
    Flaky() : FilesOver(disk_files()) {}
    Status read(const std::string& path, std::string& out, std::optional<FileStamp>& stamp) override {
      if (passing_failure()) {
        stamp.reset();
        return fail(os_error_text(EMFILE));
      }
      return below().read(path, out, stamp);
    }
    fs::SourceResult<std::vector<fs::DirectoryEntry>> entries(std::string_view path, bool follow_link) override {
      if (passing_failure()) return fail(fs::SourceFailure{EMFILE, os_error_text(EMFILE)});
      return below().entries(path, follow_link);
    }
    std::size_t fail_in = 0;

   private:
    bool passing_failure() { return fail_in > 0 && --fail_in == 0; }
  };

  std::string root_;
  Flaky files_;
};

/// The project in memory.
class MemoryProject final : public ProjectFiles {
 public:
  FileSource& source() override { return files_; }
  const std::string& root() const override { return root_; }
  void write(const std::string& path, const std::string& bytes) override {
    files_.make_directories(std::string(parent_path(path).value_or("/")));
    files_.write(path, bytes);
  }
  void make_directories(const std::string& path) override { files_.make_directories(path); }
  void remove_all(const std::string& path) override { files_.remove_all(path); }
  void rename(const std::string& from, const std::string& to) override {
    files_.make_directories(std::string(parent_path(to).value_or("/")));
    files_.rename(from, to);
  }
  void symlink(const std::string& target, const std::string& path) override { files_.symlink(target, path); }
  void chmod(const std::string& path, mode_t permissions) override { files_.chmod(path, permissions); }
  void set_modified(const std::string& path, std::timespec modified) override { files_.set_modified(path, modified); }
  void fail_later(std::size_t n) override { files_.fail_later(n); }
  bool in_memory() const override { return true; }

 private:
  std::string root_;  // "": the project is "/site"
  MemoryFiles files_;
};

class EditSequence {
 public:
  EditSequence(ProjectFiles& project, Choices& choices)
      : project_(project), files_(project.source()), site_(project.root() + "/site"), choices_(choices) {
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
    if (flaky) project_.fail_later(1 + choices_.below(6));
    log_ += lost ? "refresh knowing nothing" : "refresh";
    log_ += flaky ? " with a failing read or listing\n" : "\n";
    model_->refresh(changes);
    const bool failed_read = flaky && model_->needs_retry();
    project_.fail_later(0);
    if (failed_read) return "";  // a verdict for a passing reason; the next step must be right again
    std::string fresh_pages;
    const std::string fresh = fresh_state(fresh_pages);
    const std::string state = state_of(*model_, files_);
    if (state == fresh) return "";
    return "after the edits\n" + log_ + "the model shows\n" + state + "from the pages\n" + pages_of(*model_) +
           "a fresh model shows\n" + fresh + "from the pages\n" + fresh_pages;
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

  // A page: its title a text, a number (a page that fails to read) or missing its value (a front matter
  // that does not parse); its layout one of those there are or one that is not.
  std::string page_text() {
    static const char* const titles[] = {"T", "Title", "5", ""};
    static const char* const layout_names[] = {"page", "home", "menu", "gone"};
    const std::size_t title = choices_.below(std::size(titles));
    std::string text = title == 2   ? "\"title\" >~< 5"
                       : title == 3 ? "\"title\" >~<"
                                    : std::string("\"title\" >~< \"") + titles[title] + "\"";
    text += std::string(" \"layout\" >~< \"") + layout_names[choices_.below(4)] + "\" \"description\" >~< \"D\"";
    text += "(^-^)body " + std::to_string(counter_++);
    return text;
  }

  std::string at(const std::string& relative) const { return site_ + "/" + relative; }
  // Whether the path is there, links not followed.
  bool exists(const std::string& relative) const { return files_.status(at(relative), false).ok(); }
  void write_file(const std::string& relative, const std::string& bytes) { project_.write(at(relative), bytes); }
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
  // Whether the path is a folder itself (links not followed): its coming or going changes the structure.
  bool is_folder(const std::string& relative) const {
    const auto own = files_.status(at(relative), false);
    return own && S_ISDIR(own->mode);
  }
  bool has_folder(const std::string& relative) const {
    return files_.is_directory(std::string(parent_path(at(relative)).value_or("/")));
  }
  // Writes `relative`; in a step whose notices are lost, with a size it did not have, so that its stamp
  // shows the change even within one tick of the clock.
  void write_named(ChangeSet& changes, const std::string& relative, std::string bytes, bool lost) {
    if (lost) {
      if (const auto status = files_.status(at(relative), true);
          status && static_cast<std::size_t>(status->size) == bytes.size()) {
        bytes += ' ';
      }
    }
    // A link is replaced by the file, not written through (which would make a file the notices miss).
    if (const auto own = files_.status(at(relative), false); own && !S_ISREG(own->mode)) {
      project_.remove_all(at(relative));
      entry(changes, relative, S_ISDIR(own->mode));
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

  // The kinds of edit below; on disk only those whose stamps and links the disk must show.
  std::size_t kind_of_edit() {
    static const std::size_t on_disk[] = {0, 1, 4, 8, 10, 13, 14};
    if (project_.in_memory()) return choices_.below(18);
    return on_disk[choices_.below(std::size(on_disk))];
  }

  void edit(ChangeSet& changes, bool lost) {
    const auto names = page_names();
    const std::string page = page_path(names[choices_.below(names.size())]);
    const std::string other = page_path(names[choices_.below(names.size())]);
    const std::string outside = project_.root() + "/outside.epellum";
    switch (kind_of_edit()) {
      case 0:
      case 1:
        log_ += "write " + page + "\n";
        write_named(changes, page, page_text(), lost);
        break;
      case 2: {
        if (!exists(page)) break;
        log_ += "remove " + page + "\n";
        const bool was_folder = is_folder(page);
        project_.remove_all(at(page));
        entry(changes, page, was_folder);
        break;
      }
      case 3: {
        if (!exists(page) || page == other) break;
        log_ += "rename " + page + " to " + other + "\n";
        const bool folder = has_folder(other);
        const bool folders = is_folder(page) || is_folder(other);
        project_.rename(at(page), at(other));
        entry(changes, page, folders);
        entry(changes, other, !folder || folders);
        break;
      }
      case 4: {  // an editor's save: a temporary file renamed over the page
        if (!has_folder(page)) break;
        log_ += "save " + page + " through a temporary file\n";
        const std::string temporary = page + ".tmp";
        write_file(temporary, page_text());
        project_.rename(at(temporary), at(page));
        entry(changes, temporary, false);
        entry(changes, page, false);
        break;
      }
      case 5: {
        static const char* const names_of[] = {"layouts/page.layout", "layouts/home.layout", "layouts/menu.layout"};
        const std::string layout = names_of[choices_.below(3)];
        if (choices_.below(4) == 0 && exists(layout)) {
          log_ += "remove " + layout + "\n";
          project_.remove_all(at(layout));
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
          project_.remove_all(at(data));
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
          project_.remove_all(at("config.vkd"));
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
        const bool folder = has_folder(page) && !is_folder(page);
        project_.remove_all(at(page));
        const std::string folder_of_page(parent_path(at(page)).value_or("/"));
        project_.make_directories(folder_of_page);
        project_.symlink(relative_to(at(other), folder_of_page), at(page));
        entry(changes, page, !folder);
        break;
      }
      case 9: {  // a folder goes, or comes back in place of a file
        const std::string folder = choices_.below(2) == 0 ? "deep" : "posts";
        log_ += "remove the folder " + folder + "\n";
        project_.remove_all(at(folder));
        changes.files.push_back(at(folder));
        changes.structure = true;
        if (choices_.below(2) == 0) {
          log_ += "write a file " + folder + "\n";
          write_file(folder, "not a folder");
        }
        break;
      }
      case 10: {  // the same size written again with the modification time given back
        if (lost) break;
        const auto before = files_.status(at(page), false);
        if (!before || !S_ISREG(before->mode)) break;
        std::string text = page_text();
        text.resize(static_cast<std::size_t>(before->size), ' ');
        log_ += "rewrite " + page + " at the same size and time\n";
        write_file(page, text);
        project_.set_modified(at(page), before->modified);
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
      case 12: {  // a folder renamed or moved, within the project or out of it and back
        static const char* const folders[] = {"posts", "deep", "deep/x", "notes", "../away"};
        const std::string from = folders[choices_.below(std::size(folders))];
        const std::string to = folders[choices_.below(std::size(folders))];
        if (from == to || to.starts_with(from + "/") || !files_.is_directory(at(from))) break;
        log_ += "move the folder " + from + " to " + to + "\n";
        project_.remove_all(at(to));
        project_.rename(at(from), at(to));
        // A watcher of the project hears only of the paths inside it.
        for (const std::string& moved : {from, to}) {
          if (!moved.starts_with("../")) changes.files.push_back(at(moved));
        }
        changes.structure = true;
        break;
      }
      case 13: {  // a page that is a link to itself, to a folder, or to a file outside the project
        const std::size_t kind = choices_.below(3);
        const std::string target = kind == 0   ? std::string(file_name(page).value_or(page))
                                   : kind == 1 ? std::string("..")
                                               : outside;
        if (kind == 2) {
          // Written anew, as the watcher of the links to it tells (under the links' paths; the model
          // finds the links to a named file itself).
          project_.write(outside, page_text());
          changes.files.push_back(outside);
        }
        log_ += "link " + page + " to " + target + "\n";
        const bool folder = has_folder(page) && !is_folder(page);
        project_.remove_all(at(page));
        project_.make_directories(std::string(parent_path(at(page)).value_or("/")));
        project_.symlink(target, at(page));
        entry(changes, page, !folder);
        break;
      }
      case 14: {  // the file outside the project that a page may link to; only a check of every stamp sees it
        if (!lost) break;
        log_ += "write the file outside the project\n";
        std::string text = page_text();
        if (const auto status = files_.status(outside, true);
            status && static_cast<std::size_t>(status->size) == text.size()) {
          text += ' ';
        }
        project_.write(outside, text);
        break;
      }
      case 15: {  // permissions taken away (an unlistable folder, an unreadable file) or given back
        static const char* const targets[] = {"posts", "deep/x", "data", "layouts", "static"};
        const bool folder = choices_.below(2) == 0;
        const std::string target = folder ? std::string(targets[choices_.below(std::size(targets))]) : page;
        // Through a link the change is the named file's, which the notices would name: links are left alone.
        const auto own = files_.status(at(target), false);
        const auto status = files_.status(at(target), true);
        if (!own || !status || S_ISLNK(own->mode)) break;
        const bool closed = (status->mode & S_IRUSR) == 0;
        const mode_t permissions = closed ? (S_ISDIR(status->mode) ? 0755 : 0644) : folder && choices_.below(2) == 0 ? 0311 : 0;
        log_ += "chmod " + target + " to " + std::to_string(permissions) + "\n";
        project_.chmod(at(target), permissions);
        changes.files.push_back(at(target));
        if (S_ISDIR(status->mode)) changes.structure = true;
        break;
      }
      case 16: {  // a page replaced by a folder of the same name with a page in it, and back
        const auto own = files_.status(at(page), false);
        if (own && S_ISDIR(own->mode)) {
          log_ += "the folder " + page + " back to a page\n";
          project_.remove_all(at(page));
          write_file(page, page_text());
        } else {
          log_ += "the page " + page + " replaced by a folder\n";
          project_.remove_all(at(page));
          write_file(page + "/inner.epellum", page_text());
        }
        changes.files.push_back(at(page));
        changes.structure = true;
        break;
      }
      case 17: {  // a data file or layout that is a link to another one
        static const char* const linkable[] = {"data/extra.vkd", "layouts/home.layout"};
        static const char* const targets[] = {"menu.vkd", "menu.layout"};
        const std::size_t which = choices_.below(2);
        const std::string path = linkable[which];
        log_ += "link " + path + " to " + targets[which] + "\n";
        project_.remove_all(at(path));
        project_.make_directories(std::string(parent_path(at(path)).value_or("/")));
        project_.symlink(targets[which], at(path));
        entry(changes, path, false);
        break;
      }
      default:
        break;
    }
  }

  // `path` as a link in `folder` names it: "../" for each component of `folder` below the project, then
  // the path below the project.
  std::string relative_to(const std::string& path, const std::string& folder) const {
    std::string up;
    for (std::string_view rest = std::string_view(folder).substr(std::min(folder.size(), site_.size())); !rest.empty();) {
      const std::size_t slash = rest.find('/', 1);
      up += "../";
      rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    return up + path.substr(site_.size() + 1);
  }

  static std::string pages_of(const SiteModel& model) {
    std::string pages;
    for (const PageInput& page : model.site().pages()) pages += "  " + page.source + "\n";
    return pages;
  }

  // What a fresh model on the same files shows, and its pages in `pages`.
  std::string fresh_state(std::string& pages) {
    SiteModel fresh(site_, SiteModel::Mode::Preview, files_);
    for (const auto& [path, bytes] : buffers_) fresh.set_buffer(at(path), bytes);
    fresh.refresh(ChangeSet{true, true, {}, {}});
    pages = pages_of(fresh);
    return state_of(fresh, files_);
  }

  ProjectFiles& project_;
  FileSource& files_;
  std::string site_;
  Choices& choices_;
  std::unique_ptr<SiteModel> model_;
  std::map<std::string, std::string> buffers_;
  std::string log_;
  std::size_t counter_ = 0;
};

}  // namespace tarnel::site::testing
