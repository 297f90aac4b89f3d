// The pipeline's steps and the state that lets a refresh redo only what a change can affect.
#include "tarnel/site/model.h"

#include <algorithm>
#include <array>
#include <functional>
#include <utility>

#include "tarnel/file.h"
#include "tarnel/path.h"
#include "tarnel/text.h"
#include "tarnel/utf8.h"
#include "tarnel/fs/fs.h"
#include "inputs.h"
#include "tarnel/site/page.h"
#include "tarnel/site/records.h"
#include "vkd/vkd.h"

namespace tarnel::site {
namespace {

// A page as read from its content file: its view and its output directory.
struct ReadPage {
  PageView view;
  std::string output_dir;
};

// Whether a directory entry of the given type is a regular file, following a link only where the entry
// is one: the entry types come with the directory listing, so most entries need no status call.
bool is_regular_file(FileSource& files, const std::string& path, fs::EntryType type) {
  switch (type) {
    case fs::EntryType::File: return true;
    case fs::EntryType::Directory:
    case fs::EntryType::Other: return false;
    case fs::EntryType::Symlink:
    case fs::EntryType::Unknown: return files.is_file(path);
  }
  return false;
}

bool has_extension(std::string_view path, std::string_view wanted) {
  const auto found = extension(path);
  return found && *found == wanted;
}

// What a walk found in some folders, for their listings: the listing of an iterated folder takes it
// from the content walk rather than listing the folder a second time, so both see it at one moment.
// Kept small (a position per page): at 100,000 posts the folder's entries themselves took 6 MiB.
struct WalkedFolders {
  struct Folder {
    std::string normal;       // the folder's normal path
    std::string walked;       // its path as the walk wrote it, once met (empty until then)
    std::size_t name_at = 0;  // where an entry's name begins in the paths of its entries
    std::vector<std::size_t> pages;  // the walk's finds that are its pages, in its order
    // The first entry whose name its listing refuses (no extension, or one not UTF-8), and how many
    // pages come before it.
    std::optional<std::string> refused;
    std::size_t pages_before_refused = 0;
  };
  std::vector<Folder> folders;
  const std::vector<std::string>* found = nullptr;  // the walk's finds, once it is over

  const Folder* find(const std::string& normal) const {
    for (const Folder& folder : folders) {
      if (folder.normal == normal && !folder.walked.empty()) return &folder;
    }
    return nullptr;
  }
  // Told of every entry of the walk; `find_at` is its position among the finds if it is one.
  void note(std::string_view path, bool directory, std::optional<std::size_t> find_at) {
    for (Folder& folder : folders) {
      const std::string& dir = folder.walked;
      if (dir.empty() || folder.refused || path.size() <= dir.size() || !path.starts_with(dir)) continue;
      if ((dir.back() != '/' && path[dir.size()] != '/') || path.find('/', folder.name_at) != std::string::npos) {
        continue;  // not directly in the folder
      }
      const auto ext = extension(path);
      if (!ext || !utf8::is_valid(*ext)) {
        folder.refused = std::string(path.substr(folder.name_at));
        folder.pages_before_refused = folder.pages.size();
      } else if (find_at) {
        folder.pages.push_back(*find_at);
      }
    }
    if (directory) {
      for (Folder& folder : folders) {
        if (folder.walked.empty() && normal_path(path) == folder.normal) {
          folder.walked = std::string(path);
          folder.name_at = path.size() + (path.back() == '/' ? 0 : 1);
        }
      }
    }
  }
};

// What WalkedFolders needs of a walk besides its finds, for folders known only after it (the reading
// ahead walks before the configuration names them): its directories and the entries without an
// extension a listing could take, each with the number of finds before it. Replayed with the finds, in
// walk order, it tells the folders what the walk would have told them.
struct WalkMarks {
  struct Mark {
    std::string path;
    bool directory = false;
    std::size_t finds_before = 0;
  };
  std::vector<Mark> marks;

  void note(const fs::WalkEntry& entry, std::size_t finds_before) {
    const auto ext = extension(entry.path);
    const bool directory = entry.type == fs::EntryType::Directory;
    if (directory || !ext || !utf8::is_valid(*ext)) marks.push_back({entry.path, directory, finds_before});
  }

  void replay(const std::vector<std::string>& found, WalkedFolders& folders) const {
    std::size_t next = 0;
    const auto finds_until = [&](std::size_t end) {
      for (; next < end && next < found.size(); ++next) folders.note(found[next], false, next);
    };
    for (const Mark& mark : marks) {
      finds_until(mark.finds_before);
      folders.note(mark.path, mark.directory, std::nullopt);
    }
    finds_until(found.size());
    folders.found = &found;
  }
};

// Collects the regular files with the extension `wanted` below `root`, in walk order. `observer`, when
// given, is told of every directory before it is listed and of every symbolic link; the walk then goes
// on past a failure, so that it is told of all of them, and gives the first failure at the end.
// `folders`, when given, is told what the walk finds in its folders; `marks`, what they would need of it.
BuildResult<std::vector<std::string>> walk_for(FileSource& files, std::string_view root, std::string_view wanted,
                                               const SiteModel::WalkObserver* observer = nullptr,
                                               WalkedFolders* folders = nullptr, WalkMarks* marks = nullptr) {
  std::vector<std::string> found;
  std::optional<std::string> failure;
  fs::Walker walker = fs::walk(root, {}, files);
  while (auto item = walker.next()) {
    if (!*item) {
      if (!failure) failure = item->error().display();
      if (observer == nullptr) break;
      continue;
    }
    fs::WalkEntry& entry = item->value();
    if (observer != nullptr && (entry.type == fs::EntryType::Directory || entry.type == fs::EntryType::Symlink)) {
      (*observer)(entry.path, entry.type == fs::EntryType::Symlink);
    }
    const bool find = !failure && has_extension(entry.path, wanted) && is_regular_file(files, entry.path, entry.type);
    if (folders != nullptr) {
      folders->note(entry.path, entry.type == fs::EntryType::Directory,
                    find ? std::optional<std::size_t>(found.size()) : std::nullopt);
    }
    if (marks != nullptr && !find) marks->note(entry, found.size());
    if (find) found.push_back(std::move(entry.path));
  }
  if (failure) return fail_at(std::string(root), TarnelError::walk(std::move(*failure)));
  return found;
}

// `for_listing`: a listing needs only the page's view (Build mode reads the whole page all the same, to
// hand it to the page pass).
using PageReader = std::function<BuildResult<ReadPage>(const std::string& file, bool for_listing)>;
using DataReader = std::function<BuildResult<DataFile>(const std::string& file)>;

// The pages of one listing as read, in its order, with their content files.
struct ListedPages {
  std::vector<std::string> files;
  std::vector<ReadPage> pages;
  std::size_t next = 0;  // Build mode: the first page not yet handed to the page pass
};

// The failure of a listing at an entry whose name it refuses, or nothing.
std::optional<BuildFailure> refused_entry(const std::string& file) {
  const auto ext = extension(file);
  if (!ext) {
    return fail_at(file, TarnelError::message(fill("Could not get \"OsStr\" for path \"{}\"!", {utf8::to_valid(file)})))
        .error;
  }
  if (!utf8::is_valid(*ext)) {
    return fail_at(file, TarnelError::message(fill("Could not get extension for path \"{}\"!", {utf8::to_valid(file)})))
        .error;
  }
  return std::nullopt;
}

BuildResult<void> list_page(std::string file, const PageReader& read, ListedPages& listed) {
  auto page = read(file, true);
  if (!page) return page.take_failure();
  listed.pages.push_back(std::move(*page));
  listed.files.push_back(std::move(file));
  return {};
}

// The pages of `directory`, listed here, or as the content walk found them (`walked`, among its finds
// `found`). With `failed` (Preview mode), a page that fails to read is put there and the listing goes on,
// so that every failing page is known at once; the listing itself then fails.
BuildResult<void> list_pages(FileSource& files, const std::string& directory, const WalkedFolders::Folder* walked,
                             const std::vector<std::string>* found, const PageReader& read, ListedPages& listed,
                             std::vector<BuildFailure>* failed) {
  const auto list = [&](std::string file) -> BuildResult<void> {
    auto page = list_page(std::move(file), read, listed);
    if (page || failed == nullptr) return page;
    failed->push_back(std::move(page).error());
    return {};
  };
  if (walked != nullptr) {
    for (std::size_t i = 0; i < walked->pages.size(); ++i) {
      if (walked->refused && i == walked->pages_before_refused) break;
      const std::string& path = (*found)[walked->pages[i]];
      if (auto page = list(join_path(directory, std::string_view(path).substr(walked->name_at))); !page) return page;
    }
    if (walked->refused) return fail(*refused_entry(join_path(directory, *walked->refused)));
    return {};
  }
  auto entries = files.entries(directory, true);
  if (!entries) return fail_at(directory, TarnelError::io(std::move(entries).error().text));
  for (const fs::DirectoryEntry& entry : *entries) {
    std::string file = join_path(directory, entry.name);
    if (auto refused = refused_entry(file)) return fail(std::move(*refused));
    if (*extension(file) != "epellum" || !is_regular_file(files, file, entry.type)) continue;
    if (auto page = list(std::move(file)); !page) return page;
  }
  return {};
}

// The first of `failed` (in build order) as the failure, the others left there.
BuildFailure first_of(std::vector<BuildFailure>& failed) {
  BuildFailure first = std::move(failed.front());
  failed.erase(failed.begin());
  return first;
}

// The content files of each listing, in its order.
using ListingSources = std::unordered_map<std::string, std::vector<std::string>>;

// The pages of every `iter_content` directory that exists, read into views. With `handover`, the pages
// as read go there, one entry per listing, instead of their files into `sources`. `walked`, when given,
// holds what the content walk found in the folders; a folder it did not meet is listed here. With `failed`
// (Preview mode), the listings go on past pages that fail to read: the first failure is the result, the
// others are left in `failed`.
BuildResult<IterContentMap> collect_iter_content(FileSource& files, std::string_view project_dir,
                                                 const ProjectConfig& config,
                                                 const PageReader& read, ListingSources& sources,
                                                 std::vector<ListedPages>* handover, const WalkedFolders* walked,
                                                 std::vector<BuildFailure>* failed) {
  IterContentMap listings;
  for (const std::string& name : *config.iter_content) {
    const std::string directory = join_path(project_dir, name);
    const auto* folder = walked != nullptr ? walked->find(normal_path(directory)) : nullptr;
    if (folder == nullptr && !files.is_directory(directory)) continue;
    ListedPages listed;
    if (auto pages =
            list_pages(files, directory, folder, walked != nullptr ? walked->found : nullptr, read, listed, failed);
        !pages) {
      if (failed == nullptr || failed->empty()) return pages.take_failure();
      failed->push_back(std::move(pages).error());
      break;
    }
    std::vector<PageView> views;
    views.reserve(listed.pages.size());
    for (ReadPage& page : listed.pages) {
      // Handed over, the pages keep their views for the page pass; otherwise they are not used again.
      if (handover != nullptr) {
        views.push_back(page.view);
      } else {
        views.push_back(std::move(page.view));
      }
    }
    listings.insert_or_assign(name, std::move(views));
    if (handover != nullptr) {
      handover->push_back(std::move(listed));
    } else {
      sources.insert_or_assign(name, std::move(listed.files));
    }
  }
  if (failed != nullptr && !failed->empty()) return fail(first_of(*failed));
  return listings;
}

// The data files below "data", or nothing when the project has no "data".
BuildResult<std::optional<DataMap>> read_data_files(FileSource& source, std::string_view project_dir,
                                                    const DataReader& read) {
  const std::string data_dir = join_path(project_dir, "data");
  if (!source.exists(data_dir)) return std::optional<DataMap>();
  auto files = walk_for(source, data_dir, "vkd");
  if (!files) return files.take_failure();
  if (files->empty()) return fail_at(data_dir, TarnelError::message("The \"data\" directory cannot be empty."));

  DataMap data;
  for (const std::string& file : *files) {
    auto record = read(file);
    if (!record) return record.take_failure();
    const auto stem = file_stem(file);
    if (!stem || !utf8::is_valid(*stem)) return fail_at(file, TarnelError::message("Could not parse OS string."));
    data.insert_or_assign(std::string(*stem), std::move(*record));
  }
  return std::optional<DataMap>(std::move(data));
}

// Reads a page, also giving the stamp of the file as it was opened: no second look-up of the path.
BuildResult<ReadPage> read_page_file(FileSource& files, std::string_view project_dir, std::string_view dist_dir,
                                     const std::string& file, std::string& buffer,
                                     std::optional<FileStamp>& stamp) {
  if (auto read = files.read(file, buffer, stamp); !read) {
    if (!stamp) stamp = files.stamp(file);
    return fail_at(file, TarnelError::io(std::move(read).error()));
  }
  auto record = read_content_text(project_dir, dist_dir, file, buffer);
  if (!record) return fail_at(file, std::move(record).error());
  std::string output_dir = std::move(record->output_dir);
  return ReadPage{make_page_view(std::move(*record)), std::move(output_dir)};
}

BuildResult<DataFile> read_data_file(FileSource& files, const std::string& file, std::optional<FileStamp>& stamp) {
  std::string text;
  if (auto read = files.read(file, text, stamp); !read) {
    if (!stamp) stamp = files.stamp(file);
    return fail_at(file, TarnelError::io(std::move(read).error()));
  }
  auto record = vkd::read_vkd_record(text, kDataFileFields);
  if (!record) return fail_at(file, TarnelError::vkd(std::move(record).error()));
  return DataFile{*record->take<vkd::VkdStringMapList>(0)};
}

bool is_below(std::string_view path, std::string_view directory) {
  return path.size() > directory.size() && path.starts_with(directory) &&
         (directory.back() == '/' || path[directory.size()] == '/');
}

std::string parent_of(const std::string& normal) {
  const auto parent = parent_path(normal);
  return parent && !parent->empty() ? std::string(*parent) : std::string(".");
}

}  // namespace

BuildResult<std::vector<std::string>> find_content_files(std::string_view project_dir, FileSource& files) {
  return walk_for(files, project_dir, "epellum");
}

// Reads kept between refreshes, by the path as the pipeline built it. A kept read is used again only
// while the watcher has not named its file and the file's stamp is the one it was read with.
struct SiteModel::Cache {
  template <class T>
  struct Kept {
    Revision revision = 0;  // of its input, as it was read
    std::string written;    // the path as read: a page's names are made from the path as written
    T value;
    std::unique_ptr<BuildFailure> failure;  // apart: most reads succeed
    bool transient = false;  // failed for a passing reason (no descriptors left, say): never used again

    BuildResult<T> read() const {
      if (failure) return fail(*failure);
      return value;
    }
  };
  // Kept reads by input, each holding its input. A kept read holds while its input has the revision it
  // was read at, and it is asked for by the path it was read with.
  template <class T>
  struct Reads {
    Inputs* inputs = nullptr;
    std::unordered_map<InputId, Kept<T>> by_input;
    bool links = false;  // whether a read kept was of a symbolic link

    Kept<T>* find_kept(const std::string& path, std::uint64_t now, FileSource& files) {
      if (by_input.empty()) return nullptr;
      const auto id = inputs->find(path);
      if (!id) return nullptr;
      const auto found = by_input.find(*id);
      if (found == by_input.end()) return nullptr;
      Kept<T>& kept = found->second;
      if (kept.transient || kept.written != path) return nullptr;
      if (inputs->check(*id, path, files, now) != kept.revision) return nullptr;
      return &kept;
    }
    std::optional<BuildResult<T>> find(const std::string& path, std::uint64_t now, FileSource& files) {
      if (const Kept<T>* kept = find_kept(path, now, files)) return kept->read();
      return std::nullopt;
    }
    Kept<T>& keep(const std::string& path, const std::optional<FileStamp>& stamp, BuildResult<T> read,
                  std::uint64_t now) {
      const InputId id = inputs->acquire(path);
      return adopt(id, inputs->saw(id, stamp, now), path, stamp && stamp->is_link(), std::move(read));
    }
    // Keeps a read of an input held for it (the hold passes to the kept read), read at `revision`.
    Kept<T>& adopt(InputId id, Revision revision, const std::string& path, bool link, BuildResult<T> read) {
      const bool transient = !read && is_transient(read.error());
      links = links || link;
      const auto [at, added] = by_input.try_emplace(id);
      if (!added) inputs->release(id);  // held by the read it replaces
      at->second = Kept<T>{revision, path, read ? std::move(*read) : T{},
                           read ? nullptr : std::make_unique<BuildFailure>(std::move(read).error()), transient};
      return at->second;
    }
    // The kept read of the input, taken out (or nothing).
    std::optional<Kept<T>> take(InputId id) {
      const auto found = by_input.find(id);
      if (found == by_input.end()) return std::nullopt;
      std::optional<Kept<T>> taken(std::move(found->second));
      by_input.erase(found);
      inputs->release(id);
      return taken;
    }
    void forget(const std::string& normal) {
      if (by_input.empty()) return;
      if (const auto id = inputs->find(normal)) take(*id);
    }
    // Calls `visit` with each kept read's input and the path it was read with.
    template <class F>
    void each(F visit) const {
      for (const auto& [id, kept] : by_input) visit(id, kept.written);
    }
    void clear() {
      for (const auto& [id, kept] : by_input) inputs->release(id);
      by_input.clear();
      links = false;
    }
  };

  Reads<ReadPage> pages;
  Reads<DataFile> data_files;
  // The reads of the reading ahead, by position in its walk, until the first refresh: when that refresh
  // takes the walk, the listings and the pages find their reads there without a look-up by path (three
  // look-ups per page in a table of 100,000 cost 9 % of the start-up at 100,000 pages).
  // Each holds its file's input, seen with the stamp it was read with, until a page or a kept read takes
  // it (a stamp each beside the reads took 1 MiB of the preview's peak at 10,000 pages).
  struct AheadRead {
    AheadRead(InputId input_in, Revision revision_in, bool link_in, BuildResult<ReadPage> read_in)
        : input(input_in), revision(revision_in), link(link_in), read(std::move(read_in)) {
      if (read) listed = read->view;
    }
    InputId input = kNoInput;
    Revision revision = 0;
    bool link = false;  // the file is a symbolic link
    BuildResult<ReadPage> read;
    // A second hold of the read's view, taken as it is read, for its listing to take: held by the
    // listing only when it is listed, a page's view is touched once more, long after its read (at
    // 100,000 posts that took 1 % of the start-up).
    std::optional<PageView> listed;
  };
  std::vector<AheadRead> ahead;
  bool ahead_taken = false;  // this refresh's pages are the walk of the reading ahead, in its order
  std::size_t ahead_hint = 0;  // where a listing's next file most likely is in the walk
  std::unordered_map<std::string_view, std::size_t> ahead_index;  // made if a listing is out of walk order
  WalkMarks ahead_marks;  // the walk's marks, for the listings of the first refresh
  // Build mode: the pages read for the listings, handed to the page pass as the walk meets them.
  std::vector<ListedPages> listed;

  Revision config_revision = 0;  // of config.vkd as the configuration was read
  bool have_config = false;
  std::vector<std::string> iter_dirs;  // normal paths of the listed directories
  std::string data_dir;                // normal path of "data"
  std::optional<IterContentMap> iter_content;
  ListingSources listing_sources;
  std::optional<DataMap> data;
  // The site values' record: the refresh in which the value of each site root last changed (the
  // configuration adopted, a listing that lists differently, the data files' value), and the refresh the
  // site values were made in. A change is recorded where it is met, so a refresh that stops after it,
  // before the site values or the pages, loses nothing: the next one finds the values older than a root
  // they read, and each page older than a root its layout reads.
  std::array<std::uint64_t, kSiteRootCount> root_changed_at{};
  std::uint64_t values_made_at = 0;
  bool values_made = false;
  void root_changed(SiteRoot root) { root_changed_at[static_cast<std::size_t>(root)] = refresh; }
  bool changed_since(const SiteRoots& roots, std::uint64_t when) const {
    for (std::size_t r = 0; r < kSiteRootCount; ++r) {
      if (roots.has(static_cast<SiteRoot>(r)) && root_changed_at[r] > when) return true;
    }
    return false;
  }
  bool steps_failed = true;  // the last refresh stopped before the pages: redo every step
  // The last refresh stopped at a listed page whose bytes fail to read as a page, in an update of its
  // listing in place: every other step stands, and the next refresh, told that page again (its hints are
  // held), goes on in place. A keystroke that made a post fail, and the next that mended it, relisted the
  // folder and took every page's stamp: tarnel-lsp's keystroke at 10,000 posts 19.7 -> 2.6 ms.
  bool failed_in_place = false;
  std::uint64_t refresh = 0;  // counts refreshes
};

SiteModel::SiteModel(std::string project_dir, Mode mode, FileSource& files)
    : project_dir_(std::move(project_dir)), mode_(mode), files_(std::make_unique<Overlay>(files)),
      cache_(std::make_unique<Cache>()), site_(std::make_unique<BuiltSite>(project_dir_, *files_)),
      inputs_(std::make_unique<Inputs>()) {
  cache_->pages.inputs = inputs_.get();
  cache_->data_files.inputs = inputs_.get();
}

// A buffer set or cleared is a change of the file for the next refresh to begin (one under way may have
// read the file already).
void SiteModel::set_buffer(std::string_view path, std::string bytes) {
  const bool new_file = files_->stands_for_new_file(path);
  files_->set(path, std::move(bytes));
  note_buffer(path, new_file);
}

void SiteModel::clear_buffer(std::string_view path) {
  const bool new_file = files_->stands_for_new_file(path);
  if (files_->clear(path)) note_buffer(path, new_file);
}

void SiteModel::note_buffer(std::string_view path, bool new_file) {
  // A buffer of a file not on disk adds an entry to its directory, as saving it would; the walk is made
  // again for it (before the first refresh too: the reading ahead's walk did not see it).
  if (new_file) {
    buffer_entries_.emplace_back(path);
    buffers_changed_.emplace_back(path);
    return;
  }
  // Before the first refresh only the reading ahead has read anything, the configuration (whose stamp
  // that refresh compares) and content files: a content file it read is read again in its place, so that
  // the first refresh still takes its walk (an editor opens a page while the server reads the project:
  // told as a change, it had every page read again by path); a file not read yet is read from the buffer.
  if (cache_->refresh == 0) {
    const auto read_end = ahead_files_.begin() + static_cast<std::ptrdiff_t>(std::min(ahead_next_, cache_->ahead.size()));
    if (const auto read = std::find(ahead_files_.begin(), read_end, path); read != read_end) {
      std::string buffer;
      std::optional<FileStamp> stamp;
      auto page = read_page_file(*files_, project_dir_, site_->config_.dist_dir, *read, buffer, stamp);
      Cache::AheadRead& ahead = cache_->ahead[static_cast<std::size_t>(read - ahead_files_.begin())];
      ahead = Cache::AheadRead(ahead.input, inputs_->saw(ahead.input, stamp, 0), stamp && stamp->is_link(), std::move(page));
    }
    return;
  }
  buffers_changed_.emplace_back(path);
}

SiteModel::~SiteModel() = default;

std::optional<std::size_t> SiteModel::page_index(std::string_view source) const {
  const Input* found = input(source, false);
  if (found == nullptr || found->page == kNone) return std::nullopt;
  return found->page;
}

// The table serves only the refreshes after a change: the first build needs none of it (at 100,000
// pages it took 40-60 ms of the start-up), so it is made when first asked for, or a slice at a time by
// make_indexes once the first build is shown.
const SiteModel::Input* SiteModel::input(std::string_view path, bool listed) const {
  const std::size_t left = index_pages(static_cast<std::size_t>(-1));
  if (listed) index_listings(left);
  const auto found = inputs_->find(path);
  if (!found) return nullptr;
  return &role(*found);
}

std::optional<std::uint32_t> SiteModel::input_id(std::string_view path) const {
  index_listings(index_pages(static_cast<std::size_t>(-1)));
  return inputs_->find(path);
}

std::size_t SiteModel::input_count() const {
  index_listings(index_pages(static_cast<std::size_t>(-1)));
  return inputs_->size();
}

SiteModel::Input& SiteModel::role(std::uint32_t id) const {
  if (id >= roles_.size()) roles_.resize(inputs_->capacity());
  return roles_[id];
}

// The inputs the configuration names: itself, the iterated folders and the copied entries.
void SiteModel::hold_config_inputs() {
  if (config_input_ == kNone) config_input_ = inputs_->acquire(join_path(project_dir_, "config.vkd"));
  const ProjectConfig& config = site_->config_;
  for (const auto* names : {&config.iter_content, &config.copy_files}) {
    if (!*names) continue;
    for (const std::string& name : **names) named_inputs_.push_back(inputs_->acquire(join_path(project_dir_, name)));
  }
}

void SiteModel::release_config_inputs() {
  for (const std::uint32_t id : named_inputs_) {
    if (inputs_->release(id)) role(id) = {};
  }
  named_inputs_.clear();
}

// The pages go (the configuration changed): so do their holds, and the listings'.
void SiteModel::release_page_inputs() {
  for (const PageKept& kept : kept_) {
    if (kept.input == kNone) continue;
    role(kept.input).page = kNone;
    if (inputs_->release(kept.input)) role(kept.input) = {};
  }
  pages_indexed_ = 0;
  replace_listed_inputs({});
}

// The listings were made again: if their files held their inputs, the new listings' files take their
// holds before the old ones let theirs go, so that a file listed before and after keeps its id.
void SiteModel::replace_listed_inputs(ListingSources sources) {
  Cache& cache = *cache_;
  const bool indexed = listed_indexed_ > 0;
  if (indexed) index_listings(static_cast<std::size_t>(-1));
  auto old = std::move(listed_inputs_);
  listed_inputs_.clear();
  for (const auto& [name, ids] : old) {
    for (const std::uint32_t id : ids) role(id).listed_at = kNone;
  }
  cache.listing_sources = std::move(sources);
  listed_indexed_ = 0;
  if (indexed) index_listings(static_cast<std::size_t>(-1));
  for (const auto& [name, ids] : old) {
    for (const std::uint32_t id : ids) {
      if (inputs_->release(id)) role(id) = {};
    }
  }
}

std::size_t SiteModel::index_pages(std::size_t budget) const {
  if (mode_ != Mode::Preview) return budget;
  const auto& pages = site_->pages_;
  for (; pages_indexed_ < pages.size() && budget > 0; ++pages_indexed_, --budget) {
    if (kept_[pages_indexed_].input == kNone) hold_page_input(pages_indexed_);
  }
  return budget;
}

std::uint32_t SiteModel::hold_page_input(std::size_t index) const {
  const std::uint32_t id = inputs_->acquire(site_->pages_[index].source);
  kept_[index].input = id;
  Input& entry = role(id);
  if (entry.page == kNone) entry.page = static_cast<std::uint32_t>(index);
  return id;
}

std::size_t SiteModel::index_listings(std::size_t budget) const {
  Cache& cache = *cache_;
  if (mode_ != Mode::Preview) return budget;
  for (const auto& [name, files] : cache.listing_sources) {
    std::vector<std::uint32_t>& ids = listed_inputs_[name];
    for (std::size_t i = ids.size(); i < files.size(); ++i) {
      if (budget == 0) return 0;
      const std::uint32_t id = inputs_->acquire(files[i]);
      ids.push_back(id);
      role(id).listed_at = static_cast<std::uint32_t>(i);
      ++listed_indexed_;
      --budget;
    }
  }
  return budget;
}

bool SiteModel::make_indexes(std::size_t budget) { return index_listings(index_pages(budget)) > 0; }

void SiteModel::keep_ahead_reads() {
  Cache& cache = *cache_;
  // Marked as checked by this refresh: a change made since the read reached the watcher, and is
  // forgotten next.
  for (std::size_t i = 0; i < cache.ahead.size() && i < ahead_files_.size(); ++i) {
    Cache::AheadRead& ahead = cache.ahead[i];
    cache.pages.adopt(std::exchange(ahead.input, kNoInput), ahead.revision, ahead_files_[i], ahead.link,
                      std::move(ahead.read));
  }
  drop_ahead_reads();
  cache.ahead_index.clear();
  cache.ahead_marks = {};
}

void SiteModel::drop_ahead_reads() {
  for (const Cache::AheadRead& ahead : cache_->ahead) {
    if (ahead.input != kNoInput) let_go(ahead.input);
  }
  cache_->ahead = {};
}

std::optional<std::size_t> SiteModel::ahead_position(const std::string& file) {
  Cache& cache = *cache_;
  std::size_t& hint = cache.ahead_hint;
  // A listing's files come one after the other in the walk, after the few met before its folder (the
  // pages beside it, say): a short look ahead finds its first file without the table, whose 100,000
  // entries took about 15 ms of the start-up.
  constexpr std::size_t kLookAhead = 64;
  for (std::size_t i = hint; i < cache.ahead.size() && i < hint + kLookAhead; ++i) {
    if (ahead_files_[i] == file) {
      hint = i + 1;
      return i;
    }
  }
  if (cache.ahead_index.empty()) {
    cache.ahead_index.reserve(cache.ahead.size());
    for (std::size_t i = 0; i < cache.ahead.size(); ++i) cache.ahead_index.emplace(ahead_files_[i], i);
  }
  const auto found = cache.ahead_index.find(file);
  if (found == cache.ahead_index.end()) return std::nullopt;
  hint = found->second + 1;
  return found->second;
}

PageInput* SiteModel::kept_page(const std::string& file) {
  // A path written another way names the same file: its stamp is checked by the path as written.
  const auto found = page_index(file);
  if (!found) return nullptr;
  if (!read_holds(*found, file)) return nullptr;
  return &site_->pages_[*found];
}

bool SiteModel::read_holds(std::size_t index, const std::string& file) {
  PageKept& kept = kept_[index];
  if (!kept.read_kept) return false;
  return inputs_->check(kept.input, file, *files_, cache_->refresh) == kept.revision;
}

std::optional<std::size_t> SiteModel::page_with_id(std::uint64_t id) const {
  const auto found = std::find_if(kept_.begin(), kept_.end(), [id](const PageKept& kept) { return kept.id == id; });
  if (found == kept_.end()) return std::nullopt;
  return static_cast<std::size_t>(found - kept_.begin());
}

SiteModel::PageVersion SiteModel::page_version(std::size_t index) {
  Slot& slot = slots_[index];
  const PageInput& page = site_->pages_[index];
  if (slot.version.kind == PageVersion::Kind::Rendered && page.layout != nullptr) {
    html_.clear();
    if (render_page(*page.layout, page.view, site_->site_, html_)) slot.version = PageVersion::of(html_);
  }
  return slot.version;
}

void SiteModel::note_page_html(std::size_t index, std::string_view html) {
  if (slots_[index].version.kind == PageVersion::Kind::Rendered) slots_[index].version = PageVersion::of(html);
}

std::vector<std::string> SiteModel::named_inputs() const {
  // The layouts the pages use; while a page fails, every layout read so far (its own among them).
  std::vector<std::string> paths;
  const bool failing = site_failure_ || std::any_of(slots_.begin(), slots_.end(), [](const Slot& slot) {
                         return slot.failure != nullptr;
                       });
  if (failing) {
    // A layout that failed to read or compile is not kept, but its repair must be seen: the failures'
    // own files go with them.
    paths = site_->layouts_.files();
    if (site_failure_ && !site_failure_->file.empty()) paths.push_back(site_failure_->file);
    for (const Slot& slot : slots_) {
      if (slot.failure != nullptr && !slot.failure->file.empty()) paths.push_back(slot.failure->file);
    }
  } else {
    std::unordered_set<const Layout*> used;
    for (const PageInput& page : site_->pages_) {
      if (page.layout != nullptr && used.insert(page.layout).second) paths.push_back(page.layout->path);
    }
  }
  const ProjectConfig& config = site_->config_;
  for (const auto* names : {&config.iter_content, &config.copy_files}) {
    if (!*names) continue;
    for (const std::string& name : **names) paths.push_back(join_path(project_dir_, name));
  }
  return paths;
}

void SiteModel::refresh(const ChangeSet& changes) {
  begin(changes);
  while (!advance(static_cast<std::size_t>(-1))) {
  }
  finish();
}

namespace {

// Appends the paths of `more` that `held` lacks.
void add_new(std::vector<std::string>& held, const std::vector<std::string>& more) {
  if (held.empty()) {
    held = more;
    return;
  }
  std::unordered_set<std::string_view> seen(held.begin(), held.end());
  std::vector<std::string> added;
  for (const std::string& path : more) {
    if (seen.insert(path).second) added.push_back(path);
  }
  held.insert(held.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
}

}  // namespace

void SiteModel::begin(const ChangeSet& changes) {
  // What this refresh is told joins what the refreshes since the last one that completed were told: a
  // hint goes only once a refresh has acted on all of it.
  held_.everything = held_.everything || changes.everything || verify_next_;
  held_.structure = held_.structure || changes.structure;
  add_new(held_.files, changes.files);
  add_new(held_.files, buffers_changed_);
  buffers_changed_.clear();
  add_new(held_.entries, changes.entries);
  add_new(held_.entries, buffer_entries_);
  buffer_entries_.clear();
  start(held_);
}

void SiteModel::start(const ChangeSet& changes) {
  refreshing_ = true;
  stopped_ = false;
  changed_pages_.clear();
  rendered_count_ = 0;
  auto steps = site_steps(changes);
  site_failure_.reset();
  if (!steps) {
    site_failure_ = std::move(steps).error();
    cache_->steps_failed = !cache_->failed_in_place;
    pending_.clear();
  } else {
    cache_->steps_failed = false;
  }
  // The output tree rests on the pages' output directories and the copies, not on the pages' failures; a
  // failure of the tree itself may rest on the disk, so it is worked out again.
  if (output_failure_) output_stale_ = true;
  next_pending_ = 0;
}

struct SiteModel::Changed {
  explicit Changed(SiteModel& model) : model_(&model) {}
  Changed(const Changed&) = delete;
  Changed& operator=(const Changed&) = delete;
  ~Changed() {
    for (const InputId id : inputs) model_->let_go(id);
  }

  void add(InputId id) {
    if (!seen_.insert(id).second) return;
    model_->inputs_->hold(id);
    inputs.push_back(id);
  }
  void add_path(std::string_view path) {
    if (const auto id = model_->inputs_->find(path)) {
      add(*id);
    } else if (std::string normal = normal_path(path); others_seen_.insert(normal).second) {
      others.push_back(std::move(normal));
    }
  }
  bool empty() const { return inputs.empty() && others.empty(); }
  // Calls `visit` with the normal path of each.
  template <class F>
  void each_path(F visit) const {
    for (const InputId id : inputs) visit(std::string(model_->inputs_->path(id)));
    for (const std::string& path : others) visit(path);
  }

  std::vector<InputId> inputs;
  std::vector<std::string> others;

 private:
  SiteModel* model_;
  std::unordered_set<InputId> seen_;
  std::unordered_set<std::string> others_seen_;
};

void SiteModel::let_go(std::uint32_t id) {
  if (inputs_->release(id)) role(id) = {};
}

void SiteModel::add_inputs_below_folders(Changed& changed) {
  std::vector<std::string> folders;
  changed.each_path([&](const std::string& path) {
    if (files_->is_directory(path)) folders.push_back(path);
  });
  if (folders.empty()) return;
  const auto below = [&folders](std::string_view path) {
    return std::any_of(folders.begin(), folders.end(), [path](std::string_view folder) { return is_below(path, folder); });
  };
  std::vector<InputId> found;
  for (std::size_t i = 0; i < site_->pages_.size(); ++i) {
    const std::string& source = site_->pages_[i].source;
    if (is_normal_path(source) ? !below(source) : !below(normal_path(source))) continue;
    const InputId id = mode_ == Mode::Preview ? kept_[i].input : kNone;
    if (id != kNone) {
      found.push_back(id);
    } else {
      changed.add_path(source);
    }
  }
  const auto add = [&](InputId id, const std::string&) {
    if (below(inputs_->path(id))) found.push_back(id);
  };
  cache_->pages.each(add);
  cache_->data_files.each(add);
  for (const InputId id : found) changed.add(id);
}

std::optional<FileStamp> SiteModel::page_stamp(std::size_t index) const {
  const PageKept& kept = kept_[index];
  if (kept.input == kNone) return std::nullopt;
  return inputs_->stamp(kept.input);
}

void SiteModel::add_linked_inputs(Changed& changed) {
  Cache& cache = *cache_;
  if (changed.empty() || !(links_seen_ || cache.pages.links || cache.data_files.links)) return;
  // The files the notices name, as they are now and as the model last read them.
  std::vector<FileIdentity> named;
  const auto add = [&named](const std::optional<FileStamp>& stamp) {
    if (stamp) named.push_back(stamp->identity());
  };
  // As the model last read them: the stamp its input was last seen with (a page's, a read kept by input).
  changed.each_path([&](const std::string& path) { add(files_->stamp(path)); });
  for (const InputId id : changed.inputs) add(inputs_->stamp(id));
  // A link changed with a named file when it named that file, or when it names another file now (the
  // named one was replaced, or the link itself was).
  const auto changed_with = [&](const std::string& path, const std::optional<FileStamp>& stamp) {
    if (!stamp || !stamp->is_link()) return false;
    return std::find(named.begin(), named.end(), stamp->identity()) != named.end() || files_->stamp(path) != stamp;
  };
  std::vector<InputId> linked;
  for (std::size_t i = 0; i < kept_.size(); ++i) {
    if (changed_with(site_->pages_[i].source, page_stamp(i))) linked.push_back(kept_[i].input);
  }
  const auto add_linked = [&](InputId id, const std::string& written) {
    if (changed_with(written, inputs_->stamp(id))) linked.push_back(id);
  };
  cache.pages.each(add_linked);
  cache.data_files.each(add_linked);
  for (const InputId id : linked) changed.add(id);
}

BuildResult<void> SiteModel::site_steps(const ChangeSet& changes) {
  Cache& cache = *cache_;
  ++cache.refresh;
  listing_failures_.clear();
  cache.ahead_taken = false;
  cache.failed_in_place = false;
  // The walk of the reading ahead holds while no change came since; otherwise its reads are kept by path.
  const bool take_ahead = !ahead_files_.empty() && !changes.everything && changes.files.empty();
  if (!take_ahead) keep_ahead_reads();
  // The named files become inputs here (the pages and listings take their holds first), or stay paths
  // where they are no input yet.
  Changed changed(*this);
  if (!changes.files.empty()) index_listings(index_pages(static_cast<std::size_t>(-1)));
  for (const std::string& file : changes.files) changed.add_path(file);
  // A file below a named folder (moved or renamed with it, no notice of its own) changed, and a page or
  // data file that is a link to a named file changed with it.
  add_inputs_below_folders(changed);
  add_linked_inputs(changed);
  for (const InputId id : changed.inputs) {
    inputs_->touch(id);
    cache.pages.take(id);
    cache.data_files.take(id);
    if (const std::uint32_t page = role(id).page; page != kNone) kept_[page].read_kept = false;
  }

  // Nothing is known of what changed (or the last refresh failed): every input's stamp is checked, and
  // every walk and listing is made again. A file is read again only where its stamp changed.
  const bool verify = changes.everything || cache.steps_failed || !cache.have_config;
  // Configuration. A changed configuration can change every page's name and context: start afresh.
  const std::string config_file = join_path(project_dir_, "config.vkd");
  bool config_changed = false;
  const bool config_holds = mode_ == Mode::Preview && cache.have_config &&
                            inputs_->check(config_input_, config_file, *files_, cache.refresh) == cache.config_revision;
  if (!config_holds) {
    std::optional<FileStamp> read_stamp;
    auto config = read_project_config(project_dir_, *files_, &read_stamp);
    if (!config) {
      cache.have_config = false;
      return fail_at(config_file, std::move(config).error());
    }
    if (!cache.have_config || !(*config == site_->config_)) {
      config_changed = true;
      adopt_config(std::move(*config));
    }
    cache.config_revision = inputs_->saw(config_input_, read_stamp, cache.refresh);
  }
  const ProjectConfig& config = site_->config_;
  // Files that came, went or were renamed over: a page that came or went, or a copied entry, is a change
  // of structure at once; otherwise whether their folders list differently now is found out at the end,
  // so that the pages in view are shown first (a folder of 100,000 entries takes tens of ms to list).
  bool structural = verify || config_changed || changes.structure;
  unverified_entries_.clear();
  if (!structural && !changes.entries.empty()) {
    if (entries_move_pages(changes.entries)) {
      structural = true;
    } else {
      unverified_entries_ = changes.entries;
    }
  }
  if (structural) output_stale_ = true;

  std::string buffer;
  const PageReader read_page = [&](const std::string& file, bool for_listing) -> BuildResult<ReadPage> {
    std::optional<FileStamp> stamp;
    if (mode_ == Mode::Build) return read_page_file(*files_, project_dir_, config.dist_dir, file, buffer, stamp);
    // A listing needs the page's view only.
    if (take_ahead) {
      if (const auto position = ahead_position(file)) {
        Cache::AheadRead& ahead = cache.ahead[*position];
        if (!ahead.read) return fail(ahead.read.error());
        if (for_listing && ahead.listed) return ReadPage{*std::exchange(ahead.listed, std::nullopt), ""};
        return ReadPage{ahead.read->view, for_listing ? "" : ahead.read->output_dir};
      }
    }
    if (const PageInput* page = kept_page(file)) return ReadPage{page->view, for_listing ? "" : page->output_dir};
    if (const auto* kept = cache.pages.find_kept(file, cache.refresh, *files_)) {
      if (kept->failure) return fail(*kept->failure);
      return for_listing ? ReadPage{kept->value.view, {}} : kept->value;
    }
    auto page = read_page_file(*files_, project_dir_, config.dist_dir, file, buffer, stamp);
    cache.pages.keep(file, stamp, page, cache.refresh);
    return page;
  };

  // The content walk, made again only with entries created, removed or renamed, comes first: the
  // iterated folders it lists are not listed again for their listings. Its failure is met after theirs,
  // in build order; without the folders' entries then, the listings list them.
  std::optional<BuildResult<std::vector<std::string>>> walked;
  WalkedFolders folders;
  if (structural) {
    for (const std::string& directory : cache.iter_dirs) {
      folders.folders.emplace_back();
      folders.folders.back().normal = directory;
    }
  }
  if (structural && !take_ahead) {
    walked = walk_for(*files_, project_dir_, "epellum", nullptr, &folders);
    if (*walked) folders.found = &**walked;
  } else if (structural) {
    // The reading ahead's walk, for the folders the configuration names: not listed a second time (at
    // 100,000 posts that took 2 % of the start-up).
    cache.ahead_marks.replay(ahead_files_, folders);
  }

  // Iteration listings: listed again when entries came or went; otherwise only the pages that changed
  // are read again, in place. Listings equal to the last ones change nothing downstream.
  if (config.iter_content && structural) {
    ListingSources sources;
    cache.listed.clear();
    auto listings = collect_iter_content(*files_, project_dir_, config, read_page, sources,
                                         mode_ == Mode::Build ? &cache.listed : nullptr,
                                         folders.found != nullptr ? &folders : nullptr,
                                         mode_ == Mode::Preview ? &listing_failures_ : nullptr);
    if (!listings) return listings.take_failure();
    if (mode_ == Mode::Build || !cache.iter_content || !(*listings == *cache.iter_content)) {
      cache.root_changed(SiteRoot::Listings);
    }
    cache.iter_content = std::move(*listings);
    replace_listed_inputs(std::move(sources));
  } else if (config.iter_content && cache.iter_content && !changed.empty()) {
    if (auto updated = update_listings(changed); !updated) {
      // A page that could not be read at all (gone, say) is left to a listing made anew.
      const auto in_place = [](const BuildFailure& failure) {
        return failure.error.kind() != TarnelError::Kind::Io && !is_transient(failure);
      };
      cache.failed_in_place = in_place(updated.error()) &&
                              std::all_of(listing_failures_.begin(), listing_failures_.end(), in_place);
      return updated.take_failure();
    }
  }

  cache.ahead_index.clear();  // it points into the walk, which the pages take now
  cache.ahead_marks = {};
  if (structural) {
    auto content_files = take_ahead ? BuildResult<std::vector<std::string>>(std::move(ahead_files_))
                                    : std::move(*walked);
    ahead_files_ = {};
    cache.ahead_taken = take_ahead;
    if (!content_files) return content_files.take_failure();
    // Each page holds its file's input; pages that hold theirs already (read ahead, or from before)
    // need no more room.
    if (mode_ == Mode::Preview && inputs_->size() < content_files->size()) {
      cache.pages.by_input.reserve(content_files->size());
      inputs_->reserve(inputs_->size() + content_files->size());
    }
    adopt_content_list(std::move(*content_files));
  }

  // Data files.
  bool data_redone = structural;
  if (!data_redone) {
    changed.each_path([&](const std::string& path) {
      data_redone = data_redone || is_below(path, cache.data_dir) || path == cache.data_dir;
    });
  }
  if (data_redone) {
    const DataReader read_data = [&](const std::string& file) -> BuildResult<DataFile> {
      std::optional<FileStamp> stamp;
      if (mode_ == Mode::Build) return read_data_file(*files_, file, stamp);
      if (auto kept = cache.data_files.find(file, cache.refresh, *files_)) return std::move(*kept);
      auto record = read_data_file(*files_, file, stamp);
      cache.data_files.keep(file, stamp, record, cache.refresh);
      return record;
    };
    auto data = read_data_files(*files_, project_dir_, read_data);
    if (!data) return data.take_failure();
    cache.data = std::move(*data);
  }

  // The site values, made again when a root they are made of changed since (the data files' value is
  // known once made: an equal one stops the change there).
  if (data_redone || !cache.values_made || cache.changed_since(SiteRoots::all(), cache.values_made_at)) {
    SiteValues values = make_site_values(config, cache.iter_content, cache.data);
    if (!cache.values_made || !(values.data == site_->site_.data)) cache.root_changed(SiteRoot::Data);
    site_->site_ = std::move(values);
    cache.values_made = true;
    cache.values_made_at = cache.refresh;
  }

  const auto dropped = drop_changed_layouts();
  mark_dirty_pages(dropped, verify);
  if (mode_ == Mode::Build) cache.pages.clear();
  return {};
}

// A layout holds while its file's input has the revision it was read at.
std::vector<std::unique_ptr<Layout>> SiteModel::drop_changed_layouts() {
  const std::uint64_t now = cache_->refresh;
  auto dropped = site_->layouts_.drop_unless([&](const Layout& layout) {
    const auto read = layout_reads_.find(&layout);
    return read != layout_reads_.end() &&
           inputs_->check(read->second.input, layout.path, *files_, now) == read->second.revision;
  });
  last_layout_ = nullptr;
  for (const auto& layout : dropped) {
    const auto found = layout_reads_.find(layout.get());
    if (found == layout_reads_.end()) continue;
    if (inputs_->release(found->second.input)) role(found->second.input) = {};
    layout_reads_.erase(found);
  }
  return dropped;
}

void SiteModel::note_layout(const Layout& layout) {
  if (&layout == last_layout_) return;  // pages using one layout mostly come one after the other
  last_layout_ = &layout;
  auto [at, added] = layout_reads_.try_emplace(&layout);
  if (!added) return;
  at->second.input = inputs_->acquire(layout.path);
  at->second.revision = inputs_->saw(at->second.input, layout.stamp, cache_->refresh);
}

void SiteModel::release_layout_inputs() {
  last_layout_ = nullptr;
  for (const auto& [layout, read] : layout_reads_) {
    if (inputs_->release(read.input)) role(read.input) = {};
  }
  layout_reads_.clear();
}

void SiteModel::adopt_config(ProjectConfig config) {
  Cache& cache = *cache_;
  release_page_inputs();
  release_layout_inputs();
  release_config_inputs();
  auto fresh = std::make_unique<BuiltSite>(project_dir_, *files_);
  fresh->config_ = std::move(config);
  site_ = std::move(fresh);
  hold_config_inputs();
  slots_.clear();
  kept_.clear();
  cache.pages.clear();
  cache.data_files.clear();
  drop_ahead_reads();  // read with the configuration before
  cache.ahead_index.clear();
  cache.iter_content.reset();  // a configuration without iter_content has no listings at all
  cache.listing_sources.clear();
  cache.iter_dirs.clear();
  if (site_->config_.iter_content) {
    for (const auto& name : *site_->config_.iter_content) {
      cache.iter_dirs.push_back(normal_path(join_path(project_dir_, name)));
    }
  }
  cache.data_dir = normal_path(join_path(project_dir_, "data"));
  cache.have_config = true;
  // Every page is new, and every site value is made again.
  for (std::size_t r = 0; r < kSiteRootCount; ++r) cache.root_changed(static_cast<SiteRoot>(r));
  cache.values_made = false;
  output_stale_ = true;
}

bool SiteModel::read_ahead(std::size_t budget) {
  Cache& cache = *cache_;
  // A refresh begun took (or dropped) what was read ahead: there is nothing more to read ahead, also
  // when that refresh is begun again before it finished.
  if (cache.refresh > 0) return true;
  if (!ahead_started_) {
    ahead_started_ = true;
    // The walk comes before any file is read, the configuration too: an observer watching each
    // directory as it is told of it watches it before anything in it is read.
    const WalkObserver observer = std::move(walk_observer_);
    walk_observer_ = {};
    auto files = walk_for(*files_, project_dir_, "epellum", observer ? &observer : nullptr, nullptr, &cache.ahead_marks);
    std::optional<FileStamp> stamp;
    auto config = read_project_config(project_dir_, *files_, &stamp);
    if (!config) return true;  // the refresh meets the failure in its place
    adopt_config(std::move(*config));
    cache.config_revision = inputs_->saw(config_input_, stamp, 0);
    if (!files) return true;
    ahead_files_ = std::move(*files);
    cache.pages.by_input.reserve(ahead_files_.size());
    cache.ahead.reserve(ahead_files_.size());
    std::size_t path_bytes = 0;
    for (const std::string& file : ahead_files_) path_bytes += file.size();
    inputs_->reserve(inputs_->size() + ahead_files_.size(), path_bytes);
  }
  std::string buffer;
  for (; ahead_next_ < ahead_files_.size() && budget > 0; ++ahead_next_, --budget) {
    const std::string& file = ahead_files_[ahead_next_];
    std::optional<FileStamp> stamp;
    auto page = read_page_file(*files_, project_dir_, site_->config_.dist_dir, file, buffer, stamp);
    const InputId input = inputs_->acquire(file);
    cache.ahead.emplace_back(input, inputs_->saw(input, stamp, 0), stamp && stamp->is_link(), std::move(page));
  }
  return ahead_next_ == ahead_files_.size();
}

void SiteModel::adopt_content_list(std::vector<std::string> files) {
  // A walk that finds what the last one found (as a check of every stamp mostly does) changes nothing.
  const auto& old_pages = site_->pages_;
  if (files.size() == old_pages.size() &&
      std::equal(files.begin(), files.end(), old_pages.begin(),
                 [](const std::string& file, const PageInput& page) { return file == page.source; })) {
    return;
  }
  std::unordered_map<std::string, std::size_t> old_index;
  for (std::size_t i = 0; i < site_->pages_.size(); ++i) old_index.emplace(site_->pages_[i].source, i);
  std::vector<PageInput> pages;
  std::vector<Slot> slots;
  std::vector<PageKept> kept;
  const bool preview = mode_ == Mode::Preview;
  // Pages that held their inputs: every page takes its hold now, the new ones too, before the pages
  // that went let theirs go.
  const bool indexed = preview && pages_indexed_ > 0;
  if (indexed) index_pages(static_cast<std::size_t>(-1));
  std::vector<bool> stays(preview ? old_pages.size() : 0, false);
  pages.reserve(files.size());
  slots.reserve(files.size());
  if (preview) kept.reserve(files.size());
  for (std::string& file : files) {
    if (const auto found = old_index.find(file); found != old_index.end()) {
      pages.push_back(std::move(site_->pages_[found->second]));
      slots.push_back(std::move(slots_[found->second]));
      if (preview) {
        kept.push_back(kept_[found->second]);
        stays[found->second] = true;
      }
      continue;
    }
    pages.push_back(PageInput{PageView(), nullptr, std::move(file), {}});
    slots.push_back(Slot{});
    if (preview) kept.push_back(PageKept{next_page_id_++, 0, false, indexed ? inputs_->acquire(pages.back().source) : kNone});
  }
  if (preview) {
    for (const PageKept& old : kept_) {
      if (old.input != kNone) role(old.input).page = kNone;
    }
    for (std::size_t i = 0; i < kept.size(); ++i) {
      if (kept[i].input == kNone) continue;
      Input& entry = role(kept[i].input);
      if (entry.page == kNone) entry.page = static_cast<std::uint32_t>(i);
    }
    for (std::size_t i = 0; i < kept_.size(); ++i) {
      if (!stays[i] && kept_[i].input != kNone && inputs_->release(kept_[i].input)) role(kept_[i].input) = {};
    }
  }
  site_->pages_ = std::move(pages);
  slots_ = std::move(slots);
  kept_ = std::move(kept);
  pages_indexed_ = indexed ? site_->pages_.size() : 0;
}

// Whether every walk and listing would find what the last one found, after files were created, removed
// or renamed. Only their directories are listed again: a copied entry among them, a page or folder of
// pages that is new, gone or in another place, or a listing in another order says no.
bool SiteModel::entries_move_pages(const std::vector<std::string>& entries) const {
  for (const std::string& path : entries) {
    const std::string normal = normal_path(path);
    if (site_->config_.copy_files) {
      for (const auto& name : *site_->config_.copy_files) {
        const std::string source = normal_path(join_path(project_dir_, name));
        if (normal == source || is_below(normal, source)) return true;
      }
    }
    if (!has_extension(normal, "epellum")) continue;
    // A file saved or removed under an editor's buffer was a page throughout, but a link that names it
    // may have come to life or died with it.
    if (files_->has_buffer(normal)) return true;
    const bool page_now = files_->is_file(path);
    const Input* known = input(normal, true);
    if (page_now != (known != nullptr && (known->page != kNone || known->listed_at != kNone))) return true;
  }
  return false;
}

bool SiteModel::lists_alike(const std::vector<std::string>& entries) const {
  std::vector<std::string> copied;
  if (site_->config_.copy_files) {
    for (const auto& name : *site_->config_.copy_files) copied.push_back(normal_path(join_path(project_dir_, name)));
  }
  std::unordered_set<std::string> directories;
  for (const std::string& path : entries) {
    const std::string normal = normal_path(path);
    const std::string directory = parent_of(normal);
    for (const std::string& source : copied) {
      if (normal == source || is_below(normal, source)) return false;
    }
    directories.insert(directory);
  }
  return std::all_of(directories.begin(), directories.end(),
                     [this](const std::string& directory) { return directory_lists_alike(directory); });
}

bool SiteModel::directory_lists_alike(const std::string& directory) const {
  auto entries = files_->entries(directory, true);
  if (!entries) return false;
  // Most entries are regular files, which the listing tells without a status call or a path.
  const auto regular = [this, &directory](const fs::DirectoryEntry& entry) {
    return entry.type == fs::EntryType::File ||
           ((entry.type == fs::EntryType::Symlink || entry.type == fs::EntryType::Unknown) &&
            files_->is_file(join_path(directory, entry.name)));
  };
  // What the content walk found in the directory, in its order: the pages right inside it and the
  // folders that hold pages (a folder's pages come one after the other in a depth-first walk).
  std::vector<std::string_view> before;
  std::unordered_set<std::string_view> folders;  // the entries of `before` that are folders
  std::deque<std::string> normal;  // the few sources not written in normal form
  for (const PageInput& page : site_->pages_) {
    std::string_view source = page.source;
    if (!is_normal_path(source)) source = normal.emplace_back(normal_path(source));
    if (!is_below(source, directory)) continue;
    source.remove_prefix(directory.size() + (directory.back() == '/' ? 0 : 1));
    const std::size_t slash = source.find('/');
    const std::string_view first = source.substr(0, slash);
    if (before.empty() || before.back() != first) {
      before.push_back(first);
      if (slash != std::string_view::npos) folders.insert(first);
    }
  }
  // The same from the listing: its pages, and those of its entries that held pages before (a folder
  // with pages that now lists none fails at its name; one that has new pages was a change below it).
  std::size_t position = 0;
  for (const fs::DirectoryEntry& entry : *entries) {
    if (!folders.contains(entry.name) && !(has_extension(entry.name, "epellum") && regular(entry))) continue;
    if (position == before.size() || before[position] != entry.name) return false;
    ++position;
  }
  if (position != before.size()) return false;

  // An iterated folder: its pages in the order it lists them, and nothing its listing would refuse.
  const Cache& cache = *cache_;
  for (std::size_t j = 0; j < cache.iter_dirs.size(); ++j) {
    if (cache.iter_dirs[j] != directory) continue;
    const auto sources = cache.listing_sources.find((*site_->config_.iter_content)[j]);
    if (sources == cache.listing_sources.end()) return false;
    std::size_t next = 0;
    for (const fs::DirectoryEntry& entry : *entries) {
      const auto ext = extension(entry.name);
      if (!ext || !utf8::is_valid(*ext)) return false;
      if (*ext != "epellum" || !regular(entry)) continue;
      // The listing's sources are this folder joined with each name.
      if (next == sources->second.size() || file_name(sources->second[next]) != entry.name) return false;
      ++next;
    }
    if (next != sources->second.size()) return false;
  }
  return true;
}

// A page's verdict and HTML hold while its record does: its content file's read at the revision it was
// read at (the stamp checked when every stamp is), the layout it rendered with (alive while its file's
// revision holds), and no site root its layout reads changed since the refresh it was rendered in. A
// page that failed or was never rendered has no record, and is tried again.
bool SiteModel::page_holds(std::size_t index, const std::vector<std::unique_ptr<Layout>>& dropped, bool verify) {
  const Slot& slot = slots_[index];
  const PageInput& page = site_->pages_[index];
  if (mode_ != Mode::Preview || slot.dirty || slot.failure != nullptr || page.layout == nullptr) return false;
  const PageKept& kept = kept_[index];
  if (!kept.read_kept) return false;
  const Revision now = verify ? inputs_->check(kept.input, page.source, *files_, cache_->refresh)
                              : inputs_->revision(kept.input);
  if (now != kept.revision) return false;
  // The dropped layouts are still alive here, so the page's pointer tells whether it used one; the
  // pointer needs no look into the page's front matter, which at 100,000 pages took 45 ms per edit.
  if (std::any_of(dropped.begin(), dropped.end(), [&page](const auto& layout) { return layout.get() == page.layout; })) {
    return false;
  }
  return !cache_->changed_since(page.layout->reads, slot.rendered_at);
}

void SiteModel::mark_dirty_pages(const std::vector<std::unique_ptr<Layout>>& dropped, bool verify) {
  pending_.clear();
  for (std::size_t i = 0; i < site_->pages_.size(); ++i) {
    if (page_holds(i, dropped, verify)) continue;
    // The layout may be gone; the page is not rendered again until it is brought up to date.
    site_->pages_[i].layout = nullptr;
    slots_[i].dirty = true;
    pending_.push_back(i);
  }
}

BuildResult<void> SiteModel::update_listings(const Changed& changed) {
  Cache& cache = *cache_;
  const ProjectConfig& config = site_->config_;
  // The changed pages of each listing, in the listing's order, listings in the configuration's order: the
  // order a full listing would meet their failures in.
  std::vector<std::pair<std::string, std::vector<std::size_t>>> work;
  for (std::size_t j = 0; j < config.iter_content->size(); ++j) {
    const std::string& name = (*config.iter_content)[j];
    if (!cache.listing_sources.contains(name)) continue;
    if (std::any_of(work.begin(), work.end(), [&name](const auto& done) { return done.first == name; })) continue;
    std::vector<std::size_t> positions;
    for (const InputId id : changed.inputs) {
      if (role(id).listed_at == kNone || parent_of(std::string(inputs_->path(id))) != cache.iter_dirs[j]) continue;
      positions.push_back(role(id).listed_at);
    }
    std::sort(positions.begin(), positions.end());
    work.emplace_back(name, std::move(positions));
  }
  bool any = false;
  std::string buffer;
  for (const auto& [name, positions] : work) {
    auto& views = (*cache.iter_content)[name];
    const auto& files = cache.listing_sources[name];
    for (const std::size_t position : positions) {
      const std::string& file = files[position];
      std::optional<BuildResult<ReadPage>> kept;
      if (const PageInput* page = kept_page(file)) {
        kept = ReadPage{page->view, {}};
      } else {
        kept = cache.pages.find(file, cache.refresh, *files_);
      }
      if (!kept) {
        std::optional<FileStamp> stamp;
        kept = read_page_file(*files_, project_dir_, config.dist_dir, file, buffer, stamp);
        cache.pages.keep(file, stamp, *kept, cache.refresh);
      }
      if (!*kept) {
        // The failing page keeps its last view, as its listing fails whole while it does. In Preview mode
        // the other changed pages are read too, so that every failing page is known at once.
        listing_failures_.push_back(kept->error());
        if (mode_ == Mode::Build) break;
        continue;
      }
      if (!(views[position] == (*kept)->view)) {
        views[position] = (*kept)->view;
        any = true;
      }
    }
    if (mode_ == Mode::Build && !listing_failures_.empty()) break;
  }
  // Recorded also when a page failed: the views updated so far stand for the next refresh.
  if (any) cache.root_changed(SiteRoot::Listings);
  if (!listing_failures_.empty()) return fail(first_of(listing_failures_));
  return {};
}

void SiteModel::update_page(std::size_t index) {
  Cache& cache = *cache_;
  PageInput& page = site_->pages_[index];
  Slot& slot = slots_[index];
  slot.dirty = false;
  slot.rendered_at = cache.refresh;
  const PageVersion old_version = slot.version;
  const std::string old_output_dir = page.output_dir;
  slot.failure.reset();
  slot.version = {PageVersion::Kind::Failed, 0};
  ++rendered_count_;

  std::string buffer;
  BuildResult<ReadPage> read = [&]() -> BuildResult<ReadPage> {
    if (mode_ == Mode::Build) {
      // The walk reads each directory as its listing did, so it meets a listing's files in the listing's
      // order, and each listing hands its pages over in turn; a file met out of that order is read again.
      for (ListedPages& listed : cache.listed) {
        if (listed.next < listed.files.size() && listed.files[listed.next] == page.source) {
          return std::move(listed.pages[listed.next++]);
        }
      }
      std::optional<FileStamp> stamp;
      return read_page_file(*files_, project_dir_, site_->config_.dist_dir, page.source, buffer, stamp);
    }
    // A page's read is kept in the page and beside its slot, not in the table by path: at 100,000 pages that
    // table's entries took 20 MiB and their look-ups 9 % of the start-up. A failed read is kept
    // there, as the reads of files that are not pages.
    // The page takes the read and a hold of its input (one held for the read already passes to it; a
    // second is let go), at the revision it was read at; a failed read is kept by input.
    const auto take = [&](InputId held, Revision revision, bool link, BuildResult<ReadPage> got) -> BuildResult<ReadPage> {
      if (!got) return fail(*cache.pages.adopt(held, revision, page.source, link, std::move(got)).failure);
      if (kept_[index].input == kNone) {
        kept_[index].input = held;
        if (Input& entry = role(held); entry.page == kNone) entry.page = static_cast<std::uint32_t>(index);
      } else {
        inputs_->release(held);
      }
      kept_[index].revision = revision;
      kept_[index].read_kept = true;
      links_seen_ = links_seen_ || link;
      return got;
    };
    const auto hold = [&](const std::optional<FileStamp>& stamp, BuildResult<ReadPage> got) {
      const InputId id = inputs_->acquire(page.source);
      return take(id, inputs_->saw(id, stamp, cache.refresh), stamp && stamp->is_link(), std::move(got));
    };
    if (cache.ahead_taken && index < cache.ahead.size()) {
      Cache::AheadRead& ahead = cache.ahead[index];
      return take(std::exchange(ahead.input, kNoInput), ahead.revision, ahead.link, std::move(ahead.read));
    }
    if (kept_page(page.source) != nullptr) return ReadPage{std::move(page.view), std::move(page.output_dir)};
    kept_[index].read_kept = false;
    // Read by a listing in this refresh, or kept from before the walk found the page.
    if (auto* kept = cache.pages.find_kept(page.source, cache.refresh, *files_)) {
      if (kept->failure) return fail(*kept->failure);
      const InputId id = *inputs_->find(page.source);
      const std::optional<FileStamp> stamp = inputs_->stamp(id);
      BuildResult<ReadPage> taken = std::move(cache.pages.take(id)->value);
      return hold(stamp, std::move(taken));
    }
    std::optional<FileStamp> stamp;
    auto fresh = read_page_file(*files_, project_dir_, site_->config_.dist_dir, page.source, buffer, stamp);
    return hold(stamp, std::move(fresh));
  }();
  if (read) {
    // Only a page whose output directory changed changes the output tree, not one that fails or passes
    // now: planning every page's output again on each keystroke that made a post fail or pass kept
    // tarnel-lsp's keystroke at 100,000 posts at 112 ms (58 ms without).
    if (read->output_dir != old_output_dir) output_stale_ = true;
    page.view = std::move(read->view);
    page.output_dir = std::move(read->output_dir);
    auto layout = site_->layouts_.get(layout_name(page.view));
    if (layout) note_layout(**layout);
    if (layout) {
      html_.clear();
      // A preview keeps the hash of a page asked for before up to date, which takes its HTML (hashing
      // every page's HTML took 4 % of the first build's instructions at 10,000 pages). A build, and a
      // page nobody has asked for, need only the verdict and the size: the page is rendered again when
      // it is written or asked for.
      const bool hashed = mode_ == Mode::Preview && old_version.kind == PageVersion::Kind::Hashed;
      BuildResult<void> rendered;
      if (hashed) {
        rendered = render_page(**layout, page.view, site_->site_, html_);
      } else if (auto checked = check_page(**layout, page.view, site_->site_)) {
        // Room for the HTML is taken now all the same, so that a page too large for the memory ends a
        // build here, before anything is written, and `test` alike.
        html_.reserve(*checked);
        site_->largest_page_bytes_ = std::max(site_->largest_page_bytes_, *checked);
      } else {
        rendered = checked.take_failure();
      }
      if (!rendered) {
        slot.failure = std::make_unique<BuildFailure>(std::move(rendered).error());
      } else {
        page.layout = *layout;
        if (mode_ == Mode::Preview) slot.version = hashed ? PageVersion::of(html_) : PageVersion{};
      }
    } else {
      slot.failure = std::make_unique<BuildFailure>(std::move(layout).error());
    }
  } else {
    slot.failure = std::make_unique<BuildFailure>(std::move(read).error());
  }
  if (slot.failure) {
    page.layout = nullptr;
    if (mode_ == Mode::Build) stopped_ = true;
  }
  if (mode_ == Mode::Preview && !(slot.version == old_version)) changed_pages_.push_back(index);
}

bool SiteModel::advance(std::size_t budget, const std::vector<std::size_t>& first) {
  for (const std::size_t index : first) {
    if (budget == 0 || stopped_) break;
    if (index < slots_.size() && slots_[index].dirty) {
      update_page(index);
      --budget;
    }
  }
  while (next_pending_ < pending_.size() && budget > 0 && !stopped_) {
    const std::size_t index = pending_[next_pending_++];
    if (!slots_[index].dirty) continue;
    update_page(index);
    --budget;
  }
  return stopped_ || next_pending_ >= pending_.size();
}

void SiteModel::finish() {
  if (!unverified_entries_.empty()) {
    const std::vector<std::string> entries = std::move(unverified_entries_);
    unverified_entries_.clear();
    if (!lists_alike(entries)) {
      // A folder lists its pages in another order (or lists what its listing refuses): the walks and
      // listings again, keeping what the refresh so far found changed.
      std::vector<std::size_t> changed = std::move(changed_pages_);
      const std::size_t rendered = rendered_count_;
      start(ChangeSet{false, true, entries, {}});
      while (!advance(static_cast<std::size_t>(-1))) {
      }
      changed_pages_.insert(changed_pages_.begin(), changed.begin(), changed.end());
      rendered_count_ += rendered;
    }
  }
  refreshing_ = false;
  drop_ahead_reads();  // every page took its read, or the refresh stopped before the pages
  cache_->ahead_taken = false;
  failure_.reset();
  conclude();
  // A refresh that stopped before the pages has not acted on what it was told: that waits for the next,
  // which checks every stamp; so does the one after a failure for a passing reason.
  if (!site_failure_) held_ = {};
  needs_retry_ = failure_ && std::any_of(slots_.begin(), slots_.end(), [](const Slot& slot) {
                   return slot.failure != nullptr && is_transient(*slot.failure);
                 });
  needs_retry_ = needs_retry_ || (failure_ && is_transient(*failure_)) ||
                 std::any_of(listing_failures_.begin(), listing_failures_.end(), is_transient);
  verify_next_ = (site_failure_.has_value() && cache_->steps_failed) || needs_retry_;
}

void SiteModel::conclude() {
  if (site_failure_) {
    failure_ = site_failure_;
    return;
  }
  for (const Slot& slot : slots_) {
    if (slot.failure) {
      failure_ = *slot.failure;
      return;
    }
  }
  if (mode_ == Mode::Build) return;
  if (output_stale_) {
    output_stale_ = false;
    output_failure_.reset();
    ++output_version_;
    auto output = evaluate_output(plan_output(*site_), *files_);
    if (output) {
      output_ = std::move(*output);
      output_.directories.clear();  // needed only while the plan is evaluated
    } else {
      output_ = {};
      output_failure_ = std::move(output).error();
    }
  }
  if (output_failure_) failure_ = output_failure_;
}

std::vector<BuildFailure> SiteModel::failures() const {
  std::vector<BuildFailure> all;
  if (site_failure_) {
    // Before the pages: the failure, then the other pages of the listings that failed to read.
    all.push_back(*site_failure_);
    all.insert(all.end(), listing_failures_.begin(), listing_failures_.end());
    return all;
  }
  // A layout that fails fails every page that uses it alike: it is one failure.
  const auto same = [](const BuildFailure& a, const BuildFailure& b) {
    return a.file == b.file && a.place == b.place && a.display() == b.display();
  };
  for (const Slot& slot : slots_) {
    if (!slot.failure) continue;
    if (std::none_of(all.begin(), all.end(), [&](const BuildFailure& seen) { return same(seen, *slot.failure); })) {
      all.push_back(*slot.failure);
    }
  }
  if (all.empty() && failure_) all.push_back(*failure_);
  return all;
}

}  // namespace tarnel::site
