#pragma once
// What the preview server serves: a site model kept up to date, and the answer to every request path,
// computed without any socket. Pages are rendered when asked for (rendering is deterministic), so the
// site's HTML is never held; a hash of each page's HTML tells which pages changed.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "tarnel/serve/target.h"
#include "tarnel/site/model.h"

namespace tarnel::serve {

/// The suffix every page document gets: the live-reload script.
inline constexpr std::string_view kReloadSuffix = "<script src=\"/__tarnel/reload.js\"></script>\n";
/// The paths below this prefix belong to the server.
inline constexpr std::string_view kReservedPrefix = "/__tarnel/";

struct Response {
  unsigned status = 200;
  std::string content_type;
  std::string body;
};

/// The Content-Type for a file name, by its extension; "application/octet-stream" for others.
std::string_view content_type_for(std::string_view path);
/// `text` with & < > " ' written as HTML character references.
std::string html_escape(std::string_view text);
/// `text` as a JSON string literal, quotes included.
std::string json_string(std::string_view text);
/// The bytes of a copied file as they are now, read without blocking on what is no regular file: that is
/// refused with the build's text for it, and no more than the file's size is read.
Result<std::string> read_copied_file(const std::string& source);
/// "FILE:LINE:COL" or "FILE", as editors read places.
std::string failure_place(const site::BuildFailure& failure);

class Preview {
 public:
  using Clock = std::chrono::system_clock;

  /// Reads the project through `files` (the disk unless a test says otherwise).
  explicit Preview(std::string project_dir, site::FileSource& files = site::disk_files());

  site::SiteModel& model() { return *model_; }
  const site::SiteModel& model() const { return *model_; }

  /// Starts a refresh with `changes`; advance and finish as the model's. finish makes the new state the
  /// one served and counts a generation.
  void begin(const site::ChangeSet& changes);
  bool advance(std::size_t budget);
  void finish();
  /// A whole refresh at once.
  void refresh(const site::ChangeSet& changes);

  std::uint64_t generation() const { return generation_; }
  /// The failure of the current state, if the project does not build.
  const std::optional<site::BuildFailure>& failure() const {
    return out_of_memory_ ? out_of_memory_ : model_->failure();
  }
  /// Memory ran out while the state was brought up to date: the state is dropped and the failure is
  /// "Out of memory." until a refresh from scratch (begin with everything) finishes.
  void out_of_memory();
  /// {"generation":N,"pages":P,"error":null|"TEXT"}. A verdict that rests on a failure for a passing
  /// reason is tried again first.
  std::string sync_json();

  /// The answer for a decoded request path (GET; a HEAD answer is the same without its body).
  Response respond(const Target& target);

  /// The addresses of the copied files that changed in the last refresh ("/static/site.css"), in order.
  /// Pages are told apart by their bytes (see version); a copied file's bytes are read only when asked
  /// for, so any change to its source counts.
  const std::vector<std::string>& changed_files() const { return changed_files_; }

  /// What a page address shows now, as a number that changes whenever its bytes do (0 for nothing).
  std::uint64_t version(const Target& target);
  /// When what `target` shows last changed, in microseconds since the epoch (0 if never seen change).
  std::int64_t changed_at(const Target& target) const;

  /// The pages that someone views (their addresses), brought up to date first in a refresh, together
  /// with the pages asked for last.
  void set_viewed(std::vector<Target> targets) { viewed_ = std::move(targets); }
  /// Brings only the viewed pages up to date. True when none of them is left to do.
  bool advance_viewed();

 private:
  std::optional<std::size_t> page_at(const Target& target) const;
  std::optional<std::size_t> current_index(std::size_t served_index) const;
  /// Makes `tree` the one served; which pages' addresses showed another page or none before. The
  /// addresses of copied files that appear, go or come from another source go into `files`.
  std::vector<bool> adopt_output(site::OutputTree tree, std::set<std::string>& files);
  /// Adds the addresses of the copied files whose sources the refresh was told of to `files`, and makes
  /// them the refresh's changed files.
  void note_changed_files(std::set<std::string>& files);
  void index_output();
  bool is_page_key(std::string_view key) const;
  void note_shown(const std::vector<std::size_t>& pages);
  Response error_response(const Target& target) const;
  // A verdict that rests on a failure for a passing reason ("Too many open files") is tried again, every
  // stamp checked, so that it does not stick until the next edit: at once (`now`) or once a moment has
  // passed since the refresh that met it.
  void retry_if_due(bool now);

  std::string project_dir_;
  site::FileSource* files_;
  std::unique_ptr<site::SiteModel> model_;
  std::optional<site::BuildFailure> out_of_memory_;
  std::uint64_t generation_ = 0;
  // The served output: the model's output tree as of the last finish it changed in (taken from the
  // model: not held twice), and the number of the page at each index at the same time (numbers, not
  // a copy of every content file's path: 0.8 MB instead of about 10 MB at 100,000 pages).
  site::OutputTree served_;
  std::vector<std::uint64_t> page_ids_;  // page index → the model's number for the page
  std::vector<std::string_view> key_of_;   // page index → its key in served_
  std::unordered_map<std::string, std::int64_t> changed_at_;  // page key → when its bytes last changed
  // Pages in view are served as soon as they are done, before the refresh ends: when each was first
  // done in this refresh and with which bytes, so that a document loaded after that is not reloaded.
  struct Shown {
    std::int64_t at;
    site::SiteModel::PageVersion version;
  };
  std::unordered_map<std::size_t, Shown> shown_;  // page index → first done in this refresh
  // The pages in view and asked for last when the refresh began: their index in the served output, the
  // version they showed, and whether the refresh numbered them anew (a new configuration does).
  struct Carried {
    std::size_t served;
    site::SiteModel::PageVersion version;
    bool renumbered;
  };
  std::vector<Carried> carried_;
  // What the refresh under way was told of, as normal paths; the copied files by their sources' normal
  // paths (into served_, made when first needed); the addresses of copied files the last one changed.
  bool all_changed_ = false;
  std::unordered_set<std::string> changed_sources_;
  std::unordered_multimap<std::string, std::string_view> copied_by_source_;
  bool copied_indexed_ = false;
  std::vector<std::string> changed_files_;
  std::uint64_t error_version_ = 0;
  std::int64_t error_changed_at_ = 0;
  std::int64_t first_output_at_ = 0;
  std::int64_t finished_at_ = 0;
  std::int64_t gone_at_ = 0;  // when a page address last went
  std::vector<Target> viewed_;
  std::vector<Target> asked_;  // the last few page addresses asked for, newest last
  std::vector<std::size_t> viewed_pages() const;
};

}  // namespace tarnel::serve
