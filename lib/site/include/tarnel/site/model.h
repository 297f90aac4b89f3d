#pragma once
// The site model: the build pipeline as state that can be brought up to date. A first refresh reads and
// renders the whole project as `build_site` does (it is what `build_site` runs); later refreshes are told
// what changed and redo only the steps and pages the change can affect, reusing every file read whose
// file's stamp did not change. After each refresh the model equals a fresh build of the project as it is
// then, whatever came before (failed refreshes; notices lost, when the caller says so with `everything`).
// docs/dev/architecture.md draws it as inputs and derived values.
//
// A refresh runs in three parts, so that a caller with an event loop can answer other work between
// slices of pages: begin (site-wide steps), advance (pages, a few at a time), finish (failure and output).

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "tarnel/site/failure.h"
#include "tarnel/site/file_source.h"
#include "tarnel/site/file_stamp.h"
#include "tarnel/site/output.h"
#include "tarnel/site/pipeline.h"

namespace tarnel::site {

/// What changed in the project since the last refresh. Paths are as the project names them (the project
/// path joined with the path inside); they are compared without "." components and repeated separators.
/// These are hints of where to look first; the stamps the model keeps are the truth. Hints given to a
/// refresh that stops before the pages (a failure in the walk, a listing or a data file) are kept and
/// joined to those of the next refresh, which then also checks every stamp.
class Inputs;

struct ChangeSet {
  /// Nothing is known about what changed: every input's stamp is checked and every directory listed
  /// again; only files whose stamp changed (or that `files` names) are read again.
  bool everything = false;
  /// Entries were created, removed or renamed, or a status changed: walks and listings are redone.
  bool structure = false;
  /// Files whose bytes or status may have changed; their earlier reads are not trusted even when their
  /// stamps look the same. A folder among them names every file below it; a page or data file that is a
  /// symbolic link to one of them (or whose link now names another file) is read again too.
  std::vector<std::string> files;
  /// Files (not directories) among `files` that were created, removed or renamed. Unless `structure` is
  /// set, the walks and listings are redone only when one of their directories lists differently now
  /// (an editor's save through a temporary file renamed over the old one changes nothing there).
  std::vector<std::string> entries;
};

class SiteModel {
 public:
  enum class Mode {
    Build,    // as `tarnel build`: stop at the first failure, keep nothing for later refreshes
    Preview,  // try every page, keep reads and render hashes for later refreshes
  };

  /// Reads the project's files through `files` (the disk unless a test says otherwise), under an overlay
  /// of unsaved buffers.
  SiteModel(std::string project_dir, Mode mode, FileSource& files = disk_files());
  ~SiteModel();

  /// Starts a refresh: the configuration, listings, content walk and data files, as far as `changes`
  /// can have touched them. Pages follow with advance.
  void begin(const ChangeSet& changes);
  /// Reads and renders up to `budget` pages that need it, pages whose index is in `first` before the
  /// others. True when no page is left.
  bool advance(std::size_t budget, const std::vector<std::size_t>& first = {});
  /// Ends the refresh: works out the failure the build meets, and the output.
  void finish();
  /// Preview mode, before the first refresh: reads up to `budget` more content files ahead, so that a
  /// caller with an event loop can answer other work between slices of the reading too. True when all
  /// are read (or the configuration or walk fails, which the refresh then reports).
  bool read_ahead(std::size_t budget);
  /// Told of each directory the reading ahead's walk is about to list, and of each symbolic link it
  /// meets (`is_link`); the walk goes through the whole project (failures included), before any file is
  /// read. Used by the first read_ahead only.
  using WalkObserver = std::function<void(const std::string& path, bool is_link)>;
  void observe_walk(WalkObserver observer) { walk_observer_ = std::move(observer); }
  /// The content files read ahead so far, and how many there are (until the refresh takes them).
  std::size_t read_ahead_done() const { return ahead_next_; }
  std::size_t read_ahead_total() const { return ahead_files_.size(); }

  /// begin, advance until done, finish.
  void refresh(const ChangeSet& changes);

  /// True between begin and finish.
  bool refreshing() const { return refreshing_; }

  /// Makes `path` read as `bytes` (an editor's unsaved buffer) until cleared; nothing is written. The next
  /// refresh reads it.
  void set_buffer(std::string_view path, std::string bytes);
  /// Gives `path` the bytes on the disk again (from the next refresh).
  void clear_buffer(std::string_view path);

  /// Whether the verdict of the last refresh rests on a failure for a passing reason (no file descriptors
  /// or memory left, say): a refresh later, which checks every stamp, may succeed with nothing changed.
  bool needs_retry() const { return needs_retry_; }

  /// The first failure a build of the project meets (in build order), or nothing.
  const std::optional<BuildFailure>& failure() const { return failure_; }
  /// In Preview mode, every failure: the first one, then the failing pages after it, each failure once
  /// (pages that fail alike through their layout count once); when the listings fail, every page of
  /// them that fails to read. Empty when it builds.
  std::vector<BuildFailure> failures() const;
  /// The site as built; its pages are those of the content walk. Pages that failed have no layout.
  const BuiltSite& site() const { return *site_; }
  /// Takes the built site out (Build mode, after a refresh without failure).
  std::unique_ptr<BuiltSite> release_site() { return std::move(site_); }
  /// The files of a clean build's output (its directories are not kept); valid when there is no failure.
  const OutputTree& output() const { return output_; }
  /// Takes the output tree out, for a caller that keeps what it serves (empty until it is worked out anew).
  OutputTree take_output() {
    OutputTree taken = std::move(output_);
    output_ = {};
    return taken;
  }
  /// Counts the times the output tree was worked out anew.
  std::uint64_t output_version() const { return output_version_; }

  /// What is known of a page's HTML as last brought up to date: that it failed, that it rendered (its
  /// hash not worked out), or its hash. Two versions of one page are equal only if its HTML may be.
  struct PageVersion {
    enum class Kind : std::uint8_t { Failed, Rendered, Hashed };
    Kind kind = Kind::Rendered;
    std::uint64_t hash = 0;
    static PageVersion of(std::string_view html) { return {Kind::Hashed, std::hash<std::string_view>()(html)}; }
    friend bool operator==(const PageVersion&, const PageVersion&) = default;
  };
  /// The page's version (Preview mode): Hashed, or Failed; Rendered only for a page that cannot be
  /// rendered now (its refresh is under way). Most pages are never asked for: a page's hash is worked
  /// out when first asked for (rendering it once more), and from then on at each of its renders.
  PageVersion page_version(std::size_t index);
  /// The page's HTML as rendered for an answer: its hash, if not worked out yet, is that of these bytes.
  void note_page_html(std::size_t index, std::string_view html);
  /// A number for the page read from its content file that stays with it while the walk finds the file
  /// (Preview mode): a page's index changes when pages come or go, its number does not.
  std::uint64_t page_id(std::size_t index) const { return kept_[index].id; }
  /// The index of the page with that number, if the walk still finds it.
  std::optional<std::size_t> page_with_id(std::uint64_t id) const;
  /// Whether the page failed when it was last brought up to date.
  bool page_failed(std::size_t index) const { return slots_[index].failure != nullptr; }
  /// The failure the page met when it was last brought up to date (its read, its layout's, or its
  /// render's), or nothing; nothing for every page while the last refresh stopped before the pages.
  const BuildFailure* page_failure(std::size_t index) const {
    return site_failure_ ? nullptr : slots_[index].failure.get();
  }
  /// Whether the page at `index` is still to be brought up to date in the refresh under way.
  bool page_pending(std::size_t index) const { return slots_[index].dirty; }
  /// The index of the page read from `source`, if the walk found it (Preview mode).
  std::optional<std::size_t> page_index(std::string_view source) const;
  /// The pages whose HTML changed (or that appeared) in the last refresh, by index.
  const std::vector<std::size_t>& changed_pages() const { return changed_pages_; }
  /// The paths that the configuration and the layout names point the build at, which may lie outside
  /// the project: the iterated folders, the copied entries and the layout files the pages use (while a
  /// page fails, every layout file read so far).
  std::vector<std::string> named_inputs() const;
  /// Makes up to `budget` entries of the indexes that later refreshes look pages up in (made when first
  /// needed otherwise): for a caller with an event loop, once the first build is shown. True when they
  /// are complete.
  bool make_indexes(std::size_t budget);
  /// The id of the input `path` names (written in any form), if the engine reads it: every content and
  /// listed file (Preview mode), the configuration, the iterated folders and the copied entries. An id
  /// stays while its file is an input; one that went may be given to a file that comes later.
  std::optional<std::uint32_t> input_id(std::string_view path) const;
  /// How many inputs the engine knows.
  std::size_t input_count() const;
  /// How many pages the last refresh rendered.
  std::size_t rendered_count() const { return rendered_count_; }

  struct Cache;  // the reads kept between refreshes

 private:
  struct Slot {
    std::unique_ptr<BuildFailure> failure;  // apart: most pages never fail
    PageVersion version;
    bool dirty = true;
    std::uint64_t rendered_at = 0;  // the refresh that last brought it up to date
  };
  // Preview mode, beside each slot (apart, so that a build's slots stay small): the page's number, and
  // its read of its content file, held in the page, valid while `read_kept` and its input has the
  // revision it was read at. A page holds its content file's input from its first read (or from when the
  // indexes are made).
  struct PageKept {
    std::uint64_t id = 0;
    std::uint64_t revision = 0;
    bool read_kept = false;
    mutable std::uint32_t input = kNone;  // made by a const look-up too
  };

  void start(const ChangeSet& changes);
  void note_buffer(std::string_view path, bool new_file);
  BuildResult<void> site_steps(const ChangeSet& changes);
  // The files a refresh is told changed: the inputs among them, held while the refresh uses them, and the
  // normal paths of the others (files not read yet, folders).
  struct Changed;
  void let_go(std::uint32_t id);
  void add_inputs_below_folders(Changed& changed);
  void add_linked_inputs(Changed& changed);
  void conclude();
  // Whether the page's kept read is that of its file now (its stamp checked once per refresh).
  bool read_holds(std::size_t index, const std::string& file);
  void adopt_config(ProjectConfig config);
  void adopt_content_list(std::vector<std::string> files);
  bool entries_move_pages(const std::vector<std::string>& entries) const;
  bool lists_alike(const std::vector<std::string>& entries) const;
  bool directory_lists_alike(const std::string& directory) const;
  BuildResult<void> update_listings(const Changed& changed);
  bool page_holds(std::size_t index, const std::vector<std::unique_ptr<Layout>>& dropped_layouts, bool verify);
  void mark_dirty_pages(const std::vector<std::unique_ptr<Layout>>& dropped_layouts, bool verify);
  void update_page(std::size_t index);
  void keep_ahead_reads();
  void drop_ahead_reads();  // those not taken let their inputs go
  std::optional<std::size_t> ahead_position(const std::string& file);
  // The page read from `file` whose read is kept and still that of the file.
  PageInput* kept_page(const std::string& file);

  std::string project_dir_;
  Mode mode_;
  std::unique_ptr<Overlay> files_;  // every read of the engine goes through it
  std::unique_ptr<Cache> cache_;
  std::unique_ptr<BuiltSite> site_;
  std::vector<Slot> slots_;
  std::vector<PageKept> kept_;  // Preview mode: one per slot
  std::uint64_t next_page_id_ = 1;
  // Every file the engine reads is an input, named once by its normal path in `inputs_` (its id stays
  // while something holds it): the configuration, the iterated folders and copied entries it names, the
  // content files, the listed files, the layout files and the data files. What is known of a content or
  // listed file is the page read from it and its place in its folder's listing, by id in `roles_`. The
  // pages' and listings' holds are taken when first needed (or a slice at a time by make_indexes); once
  // taken, they are moved on to the pages and listings that replace them, so an input that stays keeps
  // its id.
  static constexpr std::uint32_t kNone = static_cast<std::uint32_t>(-1);
  struct Input {
    std::uint32_t page = kNone;       // the index of the page read from it
    std::uint32_t listed_at = kNone;  // its position in the listing of its folder
  };
  // The input named `path` (in any form), if it is known; takes the pages' holds first, and with
  // `listed` the listings'.
  const Input* input(std::string_view path, bool listed) const;
  Input& role(std::uint32_t id) const;
  std::uint32_t hold_page_input(std::size_t index) const;
  std::optional<FileStamp> page_stamp(std::size_t index) const;
  void hold_config_inputs();
  void release_config_inputs();
  void release_page_inputs();
  void replace_listed_inputs(std::unordered_map<std::string, std::vector<std::string>> sources);
  std::unique_ptr<Inputs> inputs_;
  mutable std::vector<Input> roles_;
  std::uint32_t config_input_ = kNone;
  // The compiled layouts' inputs and the revisions they were read at.
  struct LayoutRead {
    std::uint32_t input = kNone;
    std::uint64_t revision = 0;
  };
  std::unordered_map<const Layout*, LayoutRead> layout_reads_;
  const Layout* last_layout_ = nullptr;  // the layout noted last
  void note_layout(const Layout& layout);
  void release_layout_inputs();
  std::vector<std::unique_ptr<Layout>> drop_changed_layouts();
  std::vector<std::uint32_t> named_inputs_;  // the iterated folders and the copied entries
  mutable std::size_t pages_indexed_ = 0;   // the pages holding their inputs, from the first
  mutable std::unordered_map<std::string, std::vector<std::uint32_t>> listed_inputs_;  // by listing, from its first file
  mutable std::size_t listed_indexed_ = 0;  // the listings' files holding their inputs, across the listings
  // Index up to `budget` more entries; give back what is left of the budget.
  std::size_t index_pages(std::size_t budget) const;
  std::size_t index_listings(std::size_t budget) const;
  std::vector<std::size_t> pending_;  // dirty pages still to do, in content order
  std::size_t next_pending_ = 0;
  std::optional<BuildFailure> site_failure_;  // a failure before the pages
  // Preview mode, with a failure in the listings: the other pages of the listings that failed to read.
  std::vector<BuildFailure> listing_failures_;
  std::optional<BuildFailure> failure_;
  bool output_stale_ = true;
  std::optional<BuildFailure> output_failure_;
  OutputTree output_;
  std::uint64_t output_version_ = 0;
  std::vector<std::size_t> changed_pages_;
  std::size_t rendered_count_ = 0;
  bool refreshing_ = false;
  bool stopped_ = false;  // Build mode: a page failed
  std::string html_;
  std::vector<std::string> unverified_entries_;  // whether their folders list differently: found at finish
  ChangeSet held_;            // the hints since the last refresh that completed
  std::vector<std::string> buffers_changed_;  // files whose buffer was set or cleared since the last begin
  std::vector<std::string> buffer_entries_;  // of those, buffers of files not on disk: entries that came or went
  bool verify_next_ = false;  // the next refresh checks every stamp
  bool needs_retry_ = false;
  bool links_seen_ = false;   // a page's kept read was of a symbolic link
  bool ahead_started_ = false;
  std::vector<std::string> ahead_files_;  // the walk done for the reading ahead, until a refresh takes it
  std::size_t ahead_next_ = 0;
  WalkObserver walk_observer_;
};

}  // namespace tarnel::site
