// The plan of output.h evaluated in memory: the same steps and checks as writing and copying on disk, over
// a tree that starts without the output directory. Above the output directory the project's files
// answer; nothing is ever created there.
#include <cerrno>

#include "tarnel/os_error.h"
#include "tarnel/path.h"
#include "tarnel/text.h"
#include "tarnel/utf8.h"
#include "tarnel/fs/directory_system.h"
#include "tarnel/fs/fs.h"
#include "tarnel/site/file_stamp.h"
#include "tarnel/site/output.h"

namespace tarnel::site {
namespace {

// The components of a path, without empty and "." ones; ".." stays as written.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
    const std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") parts.push_back(part);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return parts;
}

// The failure of a copy as the file-system layer words it for an error number.
std::string copy_failure_text(int error_number) { return fs::fs_error_from_os(error_number).message; }

class VirtualOutput final : public fs::detail::DirectorySystem {
 public:
  VirtualOutput(std::string_view root, FileSource& files)
      : files_(&files), absolute_(root.starts_with('/')), root_(components(root)), root_text_(normal_path(root)) {}

  FileSource& files() { return *files_; }

  OutputTree take() { return std::move(tree_); }
  /// Room for the files of `pages` pages (a page's own directory needs no entry of its own, see put_page).
  void reserve(std::size_t pages) {
    tree_.files.reserve(pages);
    tree_.page_keys.assign(pages, nullptr);
  }

  /// The key of a path below the output directory that is the output directory's own text joined with
  /// plain names, as most paths are; nothing for the others.
  std::optional<std::string_view> plain_key(std::string_view path) const {
    if (path.size() <= root_text_.size() + 1 || !path.starts_with(root_text_) || path[root_text_.size()] != '/') {
      return std::nullopt;
    }
    const std::string_view rest = path.substr(root_text_.size() + 1);
    if (rest.starts_with("./") || rest.find("//") != std::string_view::npos ||
        rest.find("/./") != std::string_view::npos || rest.ends_with("/") || rest.ends_with("/.") || rest == ".") {
      return std::nullopt;
    }
    return rest;
  }

  /// The key of a path at or below the output directory, or nothing for a path elsewhere.
  std::optional<std::string> key(std::string_view path) const {
    if (const auto plain = plain_key(path)) return std::string(*plain);
    if (path.starts_with('/') != absolute_) return std::nullopt;
    const auto parts = components(path);
    if (parts.size() < root_.size()) return std::nullopt;
    for (std::size_t i = 0; i < root_.size(); ++i) {
      if (parts[i] != root_[i]) return std::nullopt;
    }
    std::string result;
    for (std::size_t i = root_.size(); i < parts.size(); ++i) {
      if (!result.empty()) result += '/';
      result += parts[i];
    }
    return result;
  }

  /// Whether the key names a directory made so far. A page's own directory placed by put_page is not
  /// in the set of directories (one insertion less per page); its index.html tells, since a file is
  /// only ever made inside a directory.
  bool has_directory(std::string_view k) const {
    if (tree_.directories.contains(k)) return true;
    if (!implicit_leaves_) return false;
    std::string file;
    file.reserve(k.size() + kIndexSuffix.size());
    file.append(k).append(kIndexSuffix);
    return tree_.files.contains(file);
  }

  bool exists(std::string_view path) const {
    const auto k = key(path);
    if (!k) return files_->exists(path);
    return created_root_ && (has_directory(*k) || tree_.files.contains(*k));
  }
  bool is_directory(const std::string& path) override {
    const auto k = key(path);
    if (!k) return files_->is_directory(path);
    return created_root_ && has_directory(*k);
  }
  bool is_file_key(const std::string& k) const { return created_root_ && tree_.files.contains(k); }

  /// mkdir: 0 or the error number the system would give.
  int make_directory(const std::string& path) override {
    auto k = key(path);
    if (!k) return files_->exists(path) ? EEXIST : ENOENT;  // outside the output, nothing is made
    if (created_root_ && (has_directory(*k) || tree_.files.contains(*k))) return EEXIST;
    if (k->empty()) {
      const auto parent = parent_path(path);
      const std::string above = parent && !parent->empty() ? std::string(*parent) : std::string(".");
      if (!files_->exists(above)) return ENOENT;
      if (!files_->is_directory(above)) return ENOTDIR;
      if (const int error = files_->write_error(above); error != 0) return error;
      created_root_ = true;
      tree_.directories.insert("");
      return 0;
    }
    const std::string_view parent = parent_key(*k);
    if (!created_root_ || (!has_directory(parent) && !tree_.files.contains(parent))) return ENOENT;
    if (tree_.files.contains(parent)) return ENOTDIR;
    tree_.directories.insert(std::move(*k));
    return 0;
  }

  bool created_root() const { return created_root_; }

  /// Places the page written into the directory with key `k` (below the output directory, made
  /// already), as making its directories and opening its index.html would, when that cannot fail: no
  /// component of `k` is "index.html" or "..", so none of its directories can be a file (files of
  /// pages are all named index.html, and copies come after the pages). False, with nothing changed,
  /// when an earlier page made `k`/index.html a directory; the general path then gives the failure.
  bool put_page(std::string_view k, std::size_t page) {
    std::string file;
    file.reserve(k.size() + kIndexSuffix.size());
    file.append(k).append(kIndexSuffix);
    if (general_pages_ && tree_.directories.contains(file)) return false;
    // Most pages share their parent with the page before: its directories are there already.
    if (const std::string_view parent = parent_key(k); parent != last_parent_) {
      for (std::string_view up = parent; !up.empty() && !tree_.directories.contains(up); up = parent_key(up)) {
        tree_.directories.emplace(up);
      }
      last_parent_ = parent;
    }
    implicit_leaves_ = true;
    put_file(std::move(file), OutputFile{page, {}});
    return true;
  }
  /// A page that may make a directory named index.html went through the general steps.
  void note_general_page() { general_pages_ = true; }

  /// What opening `path` for writing would fail with (0 when it would succeed), as a file below the
  /// output directory.
  int open_for_writing(std::string_view k) const {
    if (!created_root_) return ENOENT;
    if (has_directory(k)) return EISDIR;
    // The parents exist as directories, or the open fails on the first one, from the top, that does not.
    for (std::size_t slash = k.find('/'); slash != std::string_view::npos; slash = k.find('/', slash + 1)) {
      const std::string_view parent = k.substr(0, slash);
      if (tree_.files.contains(parent)) return ENOTDIR;
      if (!has_directory(parent)) return ENOENT;
    }
    return 0;
  }

  void put_file(std::string k, OutputFile file) {
    const auto [at, added] = tree_.files.try_emplace(std::move(k));
    if (!added && at->second.page) tree_.page_keys[*at->second.page] = nullptr;
    if (file.page) tree_.page_keys[*file.page] = &at->first;
    at->second = std::move(file);
  }

 private:
  static std::string_view parent_key(std::string_view k) {
    const std::size_t slash = k.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : k.substr(0, slash);
  }

  static constexpr std::string_view kIndexSuffix = "/index.html";

  FileSource* files_;
  bool absolute_;
  std::vector<std::string_view> root_;
  std::string root_text_;
  bool created_root_ = false;
  bool implicit_leaves_ = false;  // put_page placed a page
  bool general_pages_ = false;  // see note_general_page
  std::string last_parent_;  // the parent of the page put_page placed last, and its own are made
  OutputTree tree_;
};

// Whether a component of the key is "index.html" or "..": only such a page's directories can meet a
// file of another page, or be another path than written.
bool may_meet_a_page_file(std::string_view k) {
  if (k.find("..") != std::string_view::npos) return true;
  for (std::size_t at = k.find("index.html"); at != std::string_view::npos; at = k.find("index.html", at + 1)) {
    const std::size_t end = at + std::string_view("index.html").size();
    if ((at == 0 || k[at - 1] == '/') && (end == k.size() || k[end] == '/')) return true;
  }
  return false;
}

BuildResult<void> plan_pages(const BuiltSite& site, VirtualOutput& out) {
  const auto& pages = site.pages();
  out.reserve(pages.size());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const PageInput& page = pages[i];
    // Most pages lie in plain directories below the output directory, where nothing can fail once the
    // output directory is made: placed at once, with no set entry for their own directory.
    if (out.created_root() && page.output_dir.find('\0') == std::string::npos) {
      if (const auto k = out.plain_key(page.output_dir); k && !may_meet_a_page_file(*k) && out.put_page(*k, i)) {
        continue;
      }
    }
    if (const auto k = out.key(page.output_dir); !k || may_meet_a_page_file(*k)) out.note_general_page();
    if (auto made = fs::detail::create_directory_all(page.output_dir, out); !made) {
      return fail_at(page.output_dir, TarnelError::io(std::move(made).error()));
    }
    std::string file = join_path(page.output_dir, "index.html");
    const auto k = out.key(file);
    if (!k) continue;  // a page outside the output directory is not served
    if (const int error = out.open_for_writing(*k); error != 0) {
      return fail_at(std::move(file), TarnelError::io(os_error_text(error)));
    }
    out.put_file(*k, OutputFile{i, {}});
  }
  return {};
}

// A copy's failure: its text, and the system's error number when one caused it.
struct CopyFailure {
  CopyFailure(std::string text_in, int error = 0) : text(std::move(text_in)), error_number(error) {}
  std::string text;
  int error_number = 0;
};

using CopyResult = Result<void, CopyFailure>;

Failure<CopyFailure> copy_failure(int error_number) { return {CopyFailure(copy_failure_text(error_number), error_number)}; }

// copy_file of the file-system layer.
CopyResult copy_file(VirtualOutput& out, const std::string& source, const std::string& destination) {
  const bool source_is_text = utf8::is_valid(source);
  if (!out.files().exists(source)) {
    return fail(source_is_text ? fill("Path \"{}\" does not exist or you don't have access!", {source})
                               : std::string("Path does not exist or you don't have access!"));
  }
  if (!out.files().is_file(source)) {
    return fail(source_is_text ? fill("Path \"{}\" is not a file!", {source}) : std::string("Path is not a file!"));
  }
  if (utf8::is_valid(destination) && out.exists(destination)) {
    return fail(fill("Path \"{}\" exists", {destination}));
  }
  // The copy opens the source before it creates the destination; a source it cannot open stops it there.
  if (source.find('\0') != std::string::npos) return fail(fs::fs_error_from_io_failure(kNulInPathText).message);
  if (const int error = out.files().open_error(source); error != 0) return copy_failure(error);
  const auto k = out.key(destination);
  if (!k) return copy_failure(EACCES);  // never written outside the output directory
  if (const int error = out.open_for_writing(*k); error != 0) return copy_failure(error);
  out.put_file(*k, OutputFile{std::nullopt, source});
  return {};
}

// copy_directory of the file-system layer.
CopyResult copy_directory(VirtualOutput& out, const std::string& source, const std::string& destination) {
  const auto component = last_component(source);
  if (!component) return fail(std::string("Invalid folder from"));
  const std::string target_root = join_path(destination, *component);
  auto listing = fs::list_tree(source, 0, out.files());
  if (!listing) return fail(CopyFailure(listing.error().message, listing.error().os_error.value_or(0)));
  const auto target_of = [&](const std::string& listed) {
    std::string_view rest = std::string_view(listed).substr(source.size());
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    return rest.empty() ? target_root : join_path(target_root, rest);
  };
  for (const std::string& directory : listing->directories) {
    const std::string target = target_of(directory);
    if (out.exists(target)) continue;
    if (const int error = out.make_directory(target); error != 0) return copy_failure(error);
  }
  for (const std::string& file : listing->files) {
    if (auto copied = copy_file(out, file, target_of(file)); !copied) return copied;
  }
  return {};
}

BuildResult<void> plan_copies(const std::vector<CopyStep>& copies, VirtualOutput& out) {
  for (const CopyStep& step : copies) {
    if (!out.files().exists(step.source)) {
      return fail_at(step.source, TarnelError::message(fill("The following path could not be processed: \"{}\"!",
                                                             {utf8::to_valid(step.source)})));
    }
    if (auto inside = check_copy_lands_inside(step); !inside) return inside;
    CopyResult copied;
    if (out.files().is_directory(step.source)) {
      copied = copy_directory(out, step.source, step.destination);
    } else if (const auto name = file_name(step.source); !name) {
      copied = fail(std::string("Invalid file name"));
    } else if (utf8::is_valid(*name)) {
      copied = copy_file(out, step.source, join_path(step.destination, *name));
    }
    if (!copied) {
      BuildFailure failure{TarnelError::filesystem(std::move(copied.error().text)), step.source, std::nullopt};
      failure.passing = is_passing_error(copied.error().error_number);
      return fail(std::move(failure));
    }
  }
  return {};
}

}  // namespace

BuildResult<OutputTree> evaluate_output(const OutputPlan& plan, FileSource& files) {
  VirtualOutput out(plan.output_dir, files);
  if (auto pages = plan_pages(*plan.site, out); !pages) return pages.take_failure();
  if (auto copies = plan_copies(plan.copies, out); !copies) return copies.take_failure();
  return out.take();
}

}  // namespace tarnel::site
