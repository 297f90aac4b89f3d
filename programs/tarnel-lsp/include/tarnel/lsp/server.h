#pragma once
// The language server: the messages of the Language Server Protocol 3.17 on one thread. Bodies come in
// as they are read and are answered in order; a request cancelled before its turn is answered as
// cancelled; diagnostics are worked out when no input is waiting, so a burst of changes is checked once,
// and in slices (`work`), so that the messages that come meanwhile are answered between them: a newer
// change to a project begins its look afresh.

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tarnel/lsp/assist.h"
#include "tarnel/lsp/project.h"
#include "tarnel/lsp/text.h"

namespace tarnel::lsp {

/// The version of the package, as the other programs print it.
inline constexpr const char* kVersion = "0.2.1";

class Server {
 public:
  /// Sends one message body to the client.
  using Send = std::function<void(std::string_view body)>;
  /// Opens the view of a project (tests give their own).
  using OpenProject = std::function<std::unique_ptr<ProjectView>(const std::string& project_dir)>;

  /// Told of each project the server opens, by its directory and its view, before the view reads
  /// anything (the loop watches it).
  using ProjectOpened = std::function<void(const std::string& project_dir, ProjectView& view)>;

  explicit Server(Send send, OpenProject open = open_project);

  void on_project_opened(ProjectOpened opened) { opened_ = std::move(opened); }
  /// What a watcher saw change on disk in the project of `project_dir`: taken into the next look, as
  /// the client's watched-file changes are (a file named by both is only named twice).
  void disk_changed(const std::string& project_dir, const site::ChangeSet& changes);
  /// The paths outside the project of `project_dir` that its last look read or was pointed at.
  std::vector<std::string> named_inputs(const std::string& project_dir) const;

  /// A message body as read. Requests and notifications wait for handle_pending; a cancellation and a
  /// body that is no message are dealt with at once.
  void receive(std::string_view body);
  /// A header part the reader passed over.
  void malformed_frame(std::string_view problem);
  /// Handles every message waiting, in order.
  void handle_pending();
  /// Works at the looks of the projects that changed for about `slice` (reading a project ahead before
  /// its first look, rendering its pages again), publishing each look's diagnostics as it ends; a layout
  /// buffer's own compile failure goes out as its look begins. True while work is left.
  bool work(std::chrono::steady_clock::duration slice);
  /// Every look that is due, to its end: the diagnostics of the projects that changed go out.
  void idle();
  /// The input ended.
  void input_closed() { exit_code_ = shut_down_ ? 0 : 1; }

  /// Set once the server is to end, with the process's exit status.
  std::optional<int> exit_code() const { return exit_code_; }
  Encoding encoding() const { return encoding_; }

 private:
  using Json = nlohmann::json;
  struct Document {
    std::string uri;
    std::string text;
    long long version = 0;
  };
  struct Project {
    std::unique_ptr<ProjectView> view;
    bool stale = true;     // changed since its look began (or none did)
    bool read = false;     // read ahead for its first look
    bool looking = false;  // a look begun and not ended
    bool indexed = false;  // its indexes made after its first look
    site::ChangeSet disk;  // what changed on disk since the view last looked
    // The pages by layout of the site the view last saw, made when first asked for after each look.
    std::optional<PagesByLayout> by_layout;
    std::set<std::string> published;  // the paths that have diagnostics on the client
  };

  void handle(const Json& message);
  void respond(const Json& id, Json result);
  void respond_error(const Json& id, int code, std::string_view text);
  void notify(std::string_view method, Json params);
  void log(int type, std::string_view text);

  Json initialize(const Json& params);
  void did_open(const Json& params);
  void did_change(const Json& params);
  void did_close(const Json& params);
  void saved(const Json& params);
  void files_changed(const Json& params);
  Json completion(const Json& params);
  Json hover(const Json& params);
  Json definition(const Json& params);
  Json references(const Json& params);
  Json code_actions(const Json& params);
  Json symbols(const Json& params);

  /// What completion and navigation read of the project of `path` (looked at once if it never was).
  struct ProjectFacts facts_of(const std::string& path);
  // The document, the byte offset and the project's facts a positioned request names (completion, hover,
  // definition, references); nothing when it names no position or no document that can be read.
  struct Positioned {
    std::string path;
    std::string text;
    std::size_t offset;
    ProjectFacts facts;
  };
  std::optional<Positioned> positioned(const Json& params);
  /// The project of a file: the nearest directory above it with a config.vkd, or the workspace root.
  Project& project_of(const std::string& path);
  /// The project in `directory`, opened (and told of) the first time.
  Project& project_at(const std::string& directory);
  // One step of a project's look: a slice of the reading ahead, the look's beginning (again, when the
  // project changed since), a slice of its pages, or its end; after the first look, a slice of its
  // indexes. True when nothing is left to do.
  bool step(const std::string& project_dir, Project& project);
  void begin_look(const std::string& project_dir, Project& project);
  void end_look(const std::string& project_dir, Project& project);
  void publish_file(const std::string& file, Json diagnostics);
  std::optional<std::string> text_of(const std::string& path) const;
  Json range_json(const site::FilePlace& where) const;
  Json diagnostic_json(const site::LocatedFailure& failure) const;
  Json location_json(const std::string& path, const Json& range) const;
  std::string uri_of(const std::string& path) const;

  Send send_;
  OpenProject open_;
  ProjectOpened opened_;
  std::deque<Json> pending_;
  std::set<std::string> cancelled_;  // ids (as JSON text) of requests cancelled before their turn
  Encoding encoding_ = Encoding::Utf16;
  bool initialized_ = false;
  bool shut_down_ = false;
  std::optional<int> exit_code_;
  std::string root_;
  std::map<std::string, Document> documents_;  // by path
  std::map<std::string, Project> projects_;    // by directory
};

/// The path of a file URI ("file:///a%20b" is "/a b"), or nothing for another scheme.
std::optional<std::string> path_of_uri(std::string_view uri);
/// The file URI of an absolute path.
std::string uri_of_path(std::string_view path);

}  // namespace tarnel::lsp
