#pragma once
// A generated Tarnel project on disk and the random edits a person makes to it while the preview runs:
// pages, layouts, data files, the configuration and copied files created, edited, deleted and renamed,
// saves through a temporary file, folders moved, and edits that break the project and are repaired a
// few edits later.
//
// The model keeps its own sorted picture of the tree and draws every choice from it, never from a
// directory listing, so one seed gives one sequence of edits on any file system.

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tarnel::serve_test {

/// Which edits the model makes.
enum class Edits {
  Classic,  // pages, layouts, data, configuration, copied files, folders moved inside, breakages
  Every,    // those and: folders moved out of and into the project, a file replaced by a folder and back,
            // symbolic links (to files and folders inside and outside, loops, dangling) made, pointed
            // elsewhere and removed, the configuration deleted and recreated, permissions taken away and
            // given back (see allow_permission_edits), injected watcher faults (see inject_faults_through)
};

class SiteModel {
 public:
  /// `root` is the project directory (it must not exist yet); nothing is written before create().
  SiteModel(std::string root, std::uint64_t seed, Edits edits = Edits::Classic);

  /// Edits::Every: chmod 000 and back too (for a server that permissions bind, i.e. not root).
  void allow_permission_edits() { permission_edits_ = true; }
  /// Edits::Every: injects a queue overflow or "Too many open files" through the server's test hook, the
  /// file named by TARNEL_SERVE_TEST_FAULTS.
  void inject_faults_through(std::string file) { faults_file_ = std::move(file); }

  /// Writes the starting project: a configuration with `iter_content` and `copy_files` (a directory and
  /// a file), three layouts, data files, pages at the top and in nested folders, copied files; and
  /// beside it (ROOT-elsewhere) a page linked from inside and the layout it names by absolute path.
  void create();

  /// Makes one edit (or the repair of an earlier breaking edit that is due) and says what it did.
  std::string edit();

  const std::string& root() const { return root_; }
  /// Regular files of the project as the model knows them (relative path -> content).
  const std::map<std::string, std::string>& files() const { return files_; }

 private:
  struct Repair {
    int due;
    std::string description;
    std::set<std::string> locked;  // paths (files or whole folders) no other edit may touch meanwhile
    std::function<void()> undo;
  };

  // Choices.
  std::uint64_t below(std::uint64_t n);
  bool chance(int percent) { return below(100) < static_cast<std::uint64_t>(percent); }
  template <class T>
  const T& pick(const std::vector<T>& from) { return from[below(from.size())]; }
  std::vector<std::string> files_matching(std::string_view prefix, std::string_view suffix) const;
  std::vector<std::string> directories_below(std::string_view prefix) const;
  bool locked(std::string_view path) const;
  std::string fresh_name(std::string_view directory, std::string_view stem, std::string_view extension);

  // Texts.
  std::string page_text(const std::string& layout);
  std::string body_text();
  std::string layout_text(const std::string& name);
  std::string data_text();
  std::string config_text();
  std::string copied_text(std::string_view path);
  std::vector<std::string> layouts() const;

  // What an edit does, on disk and in the model together.
  void write(const std::string& path, const std::string& content);
  void write_in_two_parts(const std::string& path, const std::string& content);
  void save_through_temporary(const std::string& path, const std::string& content);
  void save_keeping_backup(const std::string& path, const std::string& content);
  void remove(const std::string& path);
  void move(const std::string& from, const std::string& to);
  void make_directory(const std::string& path);
  /// Everything at or below `path` (a file or a folder), to put back later.
  std::function<void()> snapshot(const std::string& path);

  // The edits.
  std::string edit_page();
  std::string edit_layout();
  std::string edit_data();
  std::string edit_config();
  std::string edit_copied();
  std::string move_folder();
  std::string edit_outside();
  std::string break_project();
  // Edits::Every only.
  std::string edit_more();
  std::string move_folder_out_and_back();
  std::string replace_file_with_folder();
  std::string edit_link();
  std::string take_permissions();
  std::string delete_config();
  std::string inject_fault();
  void make_link(const std::string& path, const std::string& target);

  std::string root_;
  std::uint64_t state_;
  int step_ = 0;
  std::map<std::string, std::string> files_;
  std::set<std::string> directories_;  // every folder below the root, empty ones too
  std::set<std::string> links_;        // the symbolic links below the root
  Edits edits_;
  bool permission_edits_ = false;
  std::string faults_file_;
  int faults_ = 0;
  std::vector<Repair> repairs_;
  int counter_ = 0;

  // The configuration's current choices.
  std::string dist_dir_ = "public";
  std::vector<std::string> copy_files_{"static", "robots.txt"};
  std::vector<std::string> iter_content_{"posts"};
  bool with_iter_content_ = true;
  std::string site_name_ = "Generated";
  std::string author_ = "the model";
};

}  // namespace tarnel::serve_test
