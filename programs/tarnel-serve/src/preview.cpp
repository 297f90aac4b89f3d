#include "tarnel/serve/preview.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <set>

#include "tarnel/descriptor.h"
#include "tarnel/error.h"
#include "tarnel/json/value.h"
#include "tarnel/os_error.h"
#include "tarnel/path.h"
#include "tarnel/site/file_stamp.h"
#include "tarnel/text.h"
#include "tarnel/utf8.h"

namespace tarnel::serve {
namespace {

struct TypeByExtension {
  std::string_view extension;
  std::string_view type;
};

constexpr TypeByExtension kTypes[] = {
    {"html", "text/html; charset=utf-8"},  {"htm", "text/html; charset=utf-8"},
    {"css", "text/css; charset=utf-8"},    {"js", "text/javascript; charset=utf-8"},
    {"mjs", "text/javascript; charset=utf-8"}, {"json", "application/json"},
    {"map", "application/json"},           {"txt", "text/plain; charset=utf-8"},
    {"md", "text/markdown; charset=utf-8"}, {"xml", "application/xml"},
    {"rss", "application/rss+xml"},        {"atom", "application/atom+xml"},
    {"svg", "image/svg+xml"},              {"png", "image/png"},
    {"jpg", "image/jpeg"},                 {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},                  {"webp", "image/webp"},
    {"avif", "image/avif"},                {"ico", "image/x-icon"},
    {"woff", "font/woff"},                 {"woff2", "font/woff2"},
    {"ttf", "font/ttf"},                   {"otf", "font/otf"},
    {"pdf", "application/pdf"},            {"wasm", "application/wasm"},
    {"mp4", "video/mp4"},                  {"webm", "video/webm"},
    {"mp3", "audio/mpeg"},                 {"ogg", "audio/ogg"},
    {"wav", "audio/wav"},                  {"zip", "application/zip"},
};

constexpr std::string_view kHtml = "text/html; charset=utf-8";
constexpr std::string_view kPlain = "text/plain; charset=utf-8";

// A page's version as the live reload compares it (see Preview::version): odd, from its HTML's hash; 0 for
// a page that failed, as for no page; 2 for one being brought up to date, as while the first build runs.
std::uint64_t version_number(const site::SiteModel::PageVersion& version) {
  switch (version.kind) {
    case site::SiteModel::PageVersion::Kind::Failed: return 0;
    case site::SiteModel::PageVersion::Kind::Rendered: return 2;
    case site::SiteModel::PageVersion::Kind::Hashed: break;
  }
  return version.hash | 1;
}

// In microseconds: a document whose navigation started within the same millisecond as the change it
// shows must not count as older than it.
std::int64_t now_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Preview::Clock::now().time_since_epoch()).count();
}

std::string address_of(std::string_view key) {
  std::string address;
  address.reserve(key.size() + 1);
  address += '/';
  address += key;
  return address;
}

std::string index_key(const std::string& key) { return key.empty() ? "index.html" : key + "/index.html"; }

Response not_found() {
  return {404, std::string(kHtml),
          "<!DOCTYPE html>\n<html lang=\"en\">\n<head><meta charset=\"utf-8\"><title>Not found</title></head>\n"
          "<body>\n<h1>Not found</h1>\n<p>Nothing a build of this project writes lives at this address.</p>\n"
          "</body>\n</html>\n"};
}

}  // namespace

Result<std::string> read_copied_file(const std::string& source) {
  // Without O_NONBLOCK a FIFO put in a copied file's place would hold the open, and with it every
  // request, until something writes to it. Links are followed, as the build follows them.
  const auto path = c_path(source);
  if (!path) return fail(std::string(kNulInPathText));
  const FileDescriptor file(::open(path->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!file.valid()) return fail(os_error_text(errno));
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return fail(os_error_text(errno));
  if (!S_ISREG(status.st_mode)) {
    // What the build says of the same file.
    return fail(TarnelError::filesystem(utf8::is_valid(source) ? fill("Path \"{}\" is not a file!", {source})
                                                               : std::string("Path is not a file!"))
                    .display());
  }
  // No more than its size: a file that grows while it is read (or a link to one that never ends) stops
  // there; one that shrinks stops short.
  std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail(os_error_text(errno));
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  return bytes;
}

std::string_view content_type_for(std::string_view path) {
  const auto ext = extension(path);
  if (ext) {
    for (const auto& [known, type] : kTypes) {
      if (known == *ext) return type;
    }
  }
  return "application/octet-stream";
}

std::string html_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string json_string(std::string_view text) { return json::Value(text).to_json(); }

std::string failure_place(const site::BuildFailure& failure) {
  std::string place = failure.file;
  if (failure.place) {
    place += ':';
    place += std::to_string(failure.place->line);
    place += ':';
    place += std::to_string(failure.place->column);
  }
  return place;
}

Preview::Preview(std::string project_dir, site::FileSource& files)
    : project_dir_(project_dir),
      files_(&files),
      model_(std::make_unique<site::SiteModel>(std::move(project_dir), site::SiteModel::Mode::Preview, files)) {}

void Preview::out_of_memory() {
  // The model may be halfway through a change: it goes, and with it the memory it held.
  model_.reset();
  served_ = {};
  page_ids_ = {};
  key_of_ = {};
  changed_at_ = {};
  model_ = std::make_unique<site::SiteModel>(project_dir_, site::SiteModel::Mode::Preview, *files_);
  shown_.clear();
  carried_.clear();
  changed_files_.clear();
  copied_by_source_.clear();
  copied_indexed_ = false;
  out_of_memory_ = site::BuildFailure{TarnelError::message("Out of memory."), {}, std::nullopt};
  ++generation_;
  const std::int64_t now = now_us();
  error_version_ = std::hash<std::string>()(out_of_memory_->display()) | 1;
  error_changed_at_ = now;
}

void Preview::begin(const site::ChangeSet& changes) {
  shown_.clear();
  carried_.clear();
  // A page's number stays with it while the walk finds its file, but a new configuration numbers every
  // page anew. The pages in view and those asked for last keep their identity through their files:
  // else their addresses would seem to show no page for the rest of the refresh and another page at its
  // end, and a document that loaded in between would be reloaded once more.
  std::vector<std::string> sources;
  const auto carry = [&](const Target& target) {
    const auto served = page_at(target);
    if (!served) return;
    const auto index = current_index(*served);
    if (!index) return;
    for (const Carried& carried : carried_) {
      if (carried.served == *served) return;
    }
    carried_.push_back({*served, model_->page_version(*index), false});
    sources.push_back(model_->site().pages()[*index].source);
  };
  for (const Target& target : asked_) carry(target);
  for (const Target& target : viewed_) carry(target);
  all_changed_ = changes.everything;
  changed_sources_.clear();
  for (const std::string& file : changes.files) changed_sources_.insert(site::normal_path(file));
  for (const std::string& entry : changes.entries) changed_sources_.insert(site::normal_path(entry));
  model_->begin(changes);
  for (std::size_t i = 0; i < carried_.size(); ++i) {
    if (current_index(carried_[i].served)) continue;
    if (const auto index = model_->page_index(sources[i])) {
      page_ids_[carried_[i].served] = model_->page_id(*index);
      carried_[i].renumbered = true;
    }
  }
}

std::vector<std::size_t> Preview::viewed_pages() const {
  std::vector<std::size_t> pages;
  const auto add = [&](const Target& target) {
    if (const auto served = page_at(target)) {
      if (const auto index = current_index(*served)) pages.push_back(*index);
    }
  };
  for (auto it = asked_.rbegin(); it != asked_.rend(); ++it) add(*it);
  for (const Target& target : viewed_) add(target);
  return pages;
}

bool Preview::advance(std::size_t budget) {
  const auto pages = viewed_pages();
  const bool done = model_->advance(budget, pages);
  note_shown(pages);
  return done;
}

bool Preview::advance_viewed() {
  const auto pages = viewed_pages();
  model_->advance(pages.size(), pages);
  note_shown(pages);
  return std::none_of(pages.begin(), pages.end(), [this](std::size_t index) {
    return model_->site().pages()[index].layout == nullptr && !model_->page_failed(index);
  });
}

void Preview::refresh(const site::ChangeSet& changes) {
  begin(changes);
  while (!advance(static_cast<std::size_t>(-1))) {
  }
  finish();
}

void Preview::note_shown(const std::vector<std::size_t>& pages) {
  if (generation_ == 0) return;  // nothing was served before the first build
  const std::int64_t now = now_us();
  for (const std::size_t index : pages) {
    if (model_->page_pending(index) || shown_.contains(index)) continue;
    shown_.emplace(index, Shown{now, model_->page_version(index)});
  }
}

void Preview::finish() {
  const std::uint64_t output_before = model_->output_version();
  model_->finish();
  out_of_memory_.reset();
  ++generation_;
  const std::int64_t now = now_us();
  finished_at_ = now;
  if (generation_ == 1) first_output_at_ = now;  // whatever was shown while the first build ran is gone

  std::uint64_t error_version = 0;
  if (const auto& failure = this->failure()) {
    error_version = std::hash<std::string>()(failure->display() + "\n" + failure_place(*failure)) | 1;
  }
  if (error_version != error_version_) {
    error_version_ = error_version;
    error_changed_at_ = now;
  }
  changed_files_.clear();
  if (failure()) return;

  // The pages numbered anew, by their index now; the model has no earlier hash of theirs to tell
  // whether they changed, the hash they showed when the refresh began does.
  std::vector<std::size_t> renumbered;
  for (const Carried& carried : carried_) {
    if (!carried.renumbered) continue;
    if (const auto index = current_index(carried.served); index && !(model_->page_version(*index) == carried.version)) {
      renumbered.push_back(*index);
    }
  }
  // Before the first output no page was served, so nobody holds one that could be out of date; marking
  // every page of a first build as changed cost 6 MiB of peak memory at 100,000 pages (498 → 492 MiB).
  const bool served_before = !served_.files.empty();
  std::vector<bool> moved;  // page index → its address showed another page or none before
  std::set<std::string> files;  // the copied files' addresses that changed
  if (model_->output_version() != output_before) {
    moved = adopt_output(model_->take_output(), files);
  } else if (page_ids_.size() != model_->site().pages().size()) {
    index_output();
  }
  if (!served_before) return;
  note_changed_files(files);
  // A page in view has shown its new bytes since it was done, unless its address showed another page
  // before or its bytes changed again before the end; a document that loaded in between holds them.
  const auto date = [&](std::size_t index) {
    if (index >= key_of_.size() || key_of_[index].empty()) return;
    std::int64_t at = now;
    if (const auto shown = shown_.find(index); (index >= moved.size() || !moved[index]) && shown != shown_.end() &&
                                               shown->second.version == model_->page_version(index)) {
      at = shown->second.at;
    }
    changed_at_[std::string(key_of_[index])] = at;
  };
  for (const std::size_t index : model_->changed_pages()) date(index);
  for (const std::size_t index : renumbered) date(index);
  shown_.clear();
  carried_.clear();
}

std::vector<bool> Preview::adopt_output(site::OutputTree tree, std::set<std::string>& files) {
  const std::int64_t now = now_us();
  std::vector<bool> moved(model_->site().pages().size());
  // Addresses that appear, go, or show another page or file now. The first output has no earlier one
  // to differ from, and nobody can have seen it yet.
  if (!page_ids_.empty() || !served_.files.empty()) {
    for (const auto& [key, file] : tree.files) {
      const auto old = served_.files.find(key);
      if (!file.page) {
        if (old == served_.files.end() || old->second.page || old->second.source != file.source) files.insert(address_of(key));
        continue;
      }
      if (old == served_.files.end() || !old->second.page || *old->second.page >= page_ids_.size() ||
          page_ids_[*old->second.page] != model_->page_id(*file.page)) {
        changed_at_[key] = now;
        if (*file.page < moved.size()) moved[*file.page] = true;
      }
    }
    for (const auto& [key, file] : served_.files) {
      const auto found = tree.files.find(key);
      if (!file.page) {
        if (found == tree.files.end() || found->second.page) files.insert(address_of(key));
      } else if (found == tree.files.end() || !found->second.page) {
        // A page address that goes keeps no entry (one per address ever made grew the memory without
        // bound): what is not a page now changed when the last page address went.
        changed_at_.erase(key);
        gone_at_ = now;
      }
    }
  }
  served_ = std::move(tree);
  copied_by_source_.clear();
  copied_indexed_ = false;
  index_output();
  return moved;
}

void Preview::note_changed_files(std::set<std::string>& files) {
  if (all_changed_ || !changed_sources_.empty()) {
    // Made when first needed, after the first build: most refreshes change no copied file.
    if (!copied_indexed_) {
      for (const auto& [key, file] : served_.files) {
        if (!file.page) copied_by_source_.emplace(site::normal_path(file.source), key);
      }
      copied_indexed_ = true;
    }
    if (all_changed_) {
      for (const auto& [source, key] : copied_by_source_) files.insert(address_of(key));
    } else {
      for (const std::string& source : changed_sources_) {
        const auto [first, last] = copied_by_source_.equal_range(source);
        for (auto it = first; it != last; ++it) files.insert(address_of(it->second));
      }
    }
  }
  changed_files_.assign(files.begin(), files.end());
}

void Preview::index_output() {
  const auto& pages = model_->site().pages();
  key_of_.assign(pages.size(), std::string_view());
  if (served_.page_keys.size() == pages.size()) {
    // The tree was worked out for these pages: each page's key is there in page order, without a walk
    // through the files (at 100,000 pages their nodes lie all over the heap).
    for (std::size_t i = 0; i < pages.size(); ++i) {
      if (served_.page_keys[i] != nullptr) key_of_[i] = *served_.page_keys[i];
    }
  } else {
    for (const auto& [key, file] : served_.files) {
      if (file.page && *file.page < key_of_.size()) key_of_[*file.page] = key;
    }
  }
  page_ids_.resize(pages.size());
  for (std::size_t i = 0; i < pages.size(); ++i) page_ids_[i] = model_->page_id(i);
}

void Preview::retry_if_due(bool now) {
  constexpr std::int64_t kRetryAfterUs = 200'000;
  if (generation_ == 0 || model_->refreshing() || !model_->needs_retry()) return;
  if (!now && now_us() - finished_at_ < kRetryAfterUs) return;
  refresh(site::ChangeSet{true, false, {}, {}});
}

std::string Preview::sync_json() {
  retry_if_due(true);
  const auto& failure = this->failure();
  std::string json = "{\"generation\":" + std::to_string(generation_) + ",\"pages\":";
  json += failure ? "0" : std::to_string(model_->site().pages().size());
  json += ",\"error\":";
  json += failure ? json_string(failure->display()) : std::string("null");
  json += "}";
  return json;
}

bool Preview::is_page_key(std::string_view key) const {
  const auto found = served_.files.find(key);
  return found != served_.files.end() && found->second.page;
}

std::optional<std::size_t> Preview::page_at(const Target& target) const {
  const auto& files = served_.files;
  if (!target.directory) {
    if (const auto found = files.find(target.key); found != files.end() && found->second.page) {
      return found->second.page;
    }
  }
  if (const auto found = files.find(index_key(target.key)); found != files.end() && found->second.page) {
    return found->second.page;
  }
  return std::nullopt;
}

std::optional<std::size_t> Preview::current_index(std::size_t served_index) const {
  if (served_index >= page_ids_.size()) return std::nullopt;
  const std::uint64_t id = page_ids_[served_index];
  if (served_index < model_->site().pages().size() && model_->page_id(served_index) == id) return served_index;
  return model_->page_with_id(id);
}

Response Preview::error_response(const Target& target) const {
  const site::BuildFailure& failure = *this->failure();
  const std::string text = failure.display();
  if (!is_document(target)) return {503, std::string(kPlain), text + "\n"};
  std::string body =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Build failed</title>\n"
      "<style>body{font-family:sans-serif;margin:2em}pre{background:#fee;padding:1em;white-space:pre-wrap}</style>\n"
      "</head>\n<body>\n<h1>The project does not build</h1>\n";
  if (!failure.file.empty()) {
    body += "<p>In <code id=\"tarnel-error-file\">" + html_escape(failure_place(failure)) + "</code>:</p>\n";
  }
  body += "<pre id=\"tarnel-error\">" + html_escape(text) + "</pre>\n";
  body += "<p>This page reloads by itself once the project builds again.</p>\n</body>\n</html>\n";
  body += kReloadSuffix;
  return {500, std::string(kHtml), std::move(body)};
}

Response Preview::respond(const Target& target) {
  retry_if_due(false);
  if (generation_ == 0) {
    if (!is_document(target)) return {503, std::string(kPlain), "The site is being built.\n"};
    std::string body =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head><meta charset=\"utf-8\"><title>Building</title></head>\n"
        "<body>\n<p>The site is being built; this page reloads by itself once it is.</p>\n</body>\n</html>\n";
    body += kReloadSuffix;
    return {503, std::string(kHtml), std::move(body)};
  }
  if (failure()) return error_response(target);
  if (!target.directory) {
    const auto& files = served_.files;
    if (const auto found = files.find(target.key); found != files.end() && !found->second.page) {
      Result<std::string> bytes = fail(std::string("Out of memory."));
      try {
        bytes = read_copied_file(found->second.source);
      } catch (const std::bad_alloc&) {
        // Too big to hold: this answer fails, the state stays as it is.
      }
      if (!bytes) return {503, std::string(kPlain), std::move(bytes).error() + "\n"};
      return {200, std::string(content_type_for(target.key)), std::move(*bytes)};
    }
  }
  const auto served = page_at(target);
  if (!served) return not_found();
  const auto index = current_index(*served);
  if (!index) return not_found();
  constexpr std::size_t kAskedKept = 4;
  if (std::find(asked_.begin(), asked_.end(), target) == asked_.end()) {
    if (asked_.size() == kAskedKept) asked_.erase(asked_.begin());
    asked_.push_back(target);
  }
  if (model_->site().pages()[*index].layout == nullptr) model_->advance(1, {*index});
  const site::PageInput& page = model_->site().pages()[*index];
  if (page.layout == nullptr) return {503, std::string(kPlain), "The site is being rebuilt.\n"};
  std::string body;
  if (auto rendered = model_->site().render(page, body); !rendered) {
    return {503, std::string(kPlain), rendered.error().display() + "\n"};
  }
  model_->note_page_html(*index, body);
  body += kReloadSuffix;
  return {200, std::string(kHtml), std::move(body)};
}

std::uint64_t Preview::version(const Target& target) {
  retry_if_due(false);
  if (generation_ == 0) return 2;  // the page saying that the site is being built: no page hash is even
  if (failure()) return is_document(target) ? error_version_ : 0;
  const auto served = page_at(target);
  if (!served) return 0;
  const auto index = current_index(*served);
  return index ? version_number(model_->page_version(*index)) : 0;
}

std::int64_t Preview::changed_at(const Target& target) const {
  std::int64_t at = std::max(error_changed_at_, first_output_at_);
  std::string key = target.key;
  if (target.directory || !is_page_key(key)) key = index_key(key);
  if (const auto found = changed_at_.find(key); found != changed_at_.end()) {
    at = std::max(at, found->second);
  } else if (!is_page_key(key)) {
    at = std::max(at, gone_at_);
  }
  return at;
}

}  // namespace tarnel::serve
