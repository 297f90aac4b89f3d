/*
 * Answers an editor's JSON-RPC messages about site files and publishes diagnostics for the
 * projects they belong to. receive only parses and queues; handle_pending answers in order, so a
 * cancellation received before it runs still reaches its request. Edits, saves and disk events
 * check nothing themselves: they change documents_ or a project's disk changes and mark the
 * project stale. work takes projects in small steps through begin_look, advance and end_look, and
 * the two looks' ends publish. Requests at a position combine the current text with facts from the
 * project's view, forcing the first look if none has finished.
 */
#include "tarnel/lsp/server.h"

#include <sys/stat.h>

#include "tarnel/file.h"
#include "tarnel/lsp/assist.h"
#include "tarnel/site/diagnostics.h"
#include "tarnel/lsp/warnings.h"
#include "tarnel/path.h"

namespace tarnel::lsp {
namespace {

using Json = nlohmann::json;

// The protocol's error codes.
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kServerNotInitialized = -32002;
constexpr int kRequestCancelled = -32800;

// Members looked up without exceptions: nothing (or a null value) where the message has none of that kind.
const Json* member(const Json& object, const char* key) {
  // Arrays, strings and null have no members and end here, so callers can look into whatever a
  // client sent without checking its kind first. The pointer returned reaches into object and is
  // valid no longer than it.
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

std::string string_at(const Json& object, const char* key) {
  const Json* value = member(object, key);
  return value && value->is_string() ? value->get<std::string>() : std::string();
}

const Json& object_at(const Json& object, const char* key) {
  // One static null outlives the calls, so a reference can be returned even where the member is
  // missing. A lookup in that null finds nothing again, which lets calls nest: without params,
  // each deeper level is null too.
  static const Json kNull;
  const Json* value = member(object, key);
  return value && value->is_object() ? *value : kNull;
}

std::optional<Position> position_in(const Json& params) {
  const Json& position = object_at(params, "position");
  const Json* line = member(position, "line");
  const Json* character = member(position, "character");
  // The parser gives whole numbers from 0 up the unsigned kind, so -1 and 1.5 are refused here
  // rather than converted.
  if (!line || !character || !line->is_number_unsigned() || !character->is_number_unsigned()) return std::nullopt;
  return Position{line->get<std::size_t>(), character->get<std::size_t>()};
}

std::optional<Range> range_in(const Json& change) {
  const Json& range = object_at(change, "range");
  if (range.is_null()) return std::nullopt;
  // position_in reads the key "position", so each end of the range is wrapped in an object that
  // has it.
  const auto start = position_in(Json{{"position", object_at(range, "start")}});
  const auto end = position_in(Json{{"position", object_at(range, "end")}});
  if (!start || !end) return std::nullopt;
  return Range{*start, *end};
}

bool file_exists(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

// Compact output in which bytes that are not valid UTF-8 are replaced; the library's default would
// throw on them, and file text may hold some. Request ids are compared in this form as well, where
// the number 1 and the string "1" stay different.
std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

Json position_json(Position position) { return {{"line", position.line}, {"character", position.character}}; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> path_of_uri(std::string_view uri) {
  constexpr std::string_view kScheme = "file://";
  if (!uri.starts_with(kScheme)) return std::nullopt;
  uri.remove_prefix(kScheme.size());
  // "file://localhost/…" and "file:///…" alike.
  const std::size_t slash = uri.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  uri.remove_prefix(slash);
  std::string path;
  for (std::size_t i = 0; i < uri.size(); ++i) {
    // A '%' that lacks two hex digits behind it is kept as it stands. For "%20" the digits give 2
    // * 16 + 0 = 32, a space, and i moves past both.
    if (uri[i] == '%' && i + 2 < uri.size() && hex_value(uri[i + 1]) >= 0 && hex_value(uri[i + 2]) >= 0) {
      path.push_back(static_cast<char>(hex_value(uri[i + 1]) * 16 + hex_value(uri[i + 2])));
      i += 2;
    } else if (uri[i] == '?' || uri[i] == '#') {
      // A bare '?' or '#' begins the query or fragment, which is no part of the path. In a file
      // name they are written %3F and %23, which the branch above decodes.
      break;
    } else {
      path.push_back(uri[i]);
    }
  }
  return path;
}

std::string uri_of_path(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const char c : path) {
    // char may be signed, and the shift below must give an index from 0 to 15. Bytes are encoded
    // one by one: a space becomes "%20", and é in UTF-8, the bytes C3 A9, becomes "%C3%A9".
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                       c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      uri.push_back(c);
    } else {
      uri.push_back('%');
      uri.push_back(kHex[byte >> 4]);
      uri.push_back(kHex[byte & 15]);
    }
  }
  return uri;
}

Server::Server(Send send, OpenProject open) : send_(std::move(send)), open_(std::move(open)) {}

void Server::receive(std::string_view body) {
  Json message = Json::parse(body, nullptr, false);
  if (message.is_discarded()) {
    // The cut at 200 bytes may split a character; dump replaces the broken piece when the log
    // message is sent.
    log(1, "tarnel-lsp: a message that is not JSON was passed over: " + std::string(body.substr(0, 200)));
    return;
  }
  if (string_at(message, "method") == "$/cancelRequest") {
    // The id is noted at once and the notification itself is not queued. handle finds the id when
    // it comes to the request, which may be waiting in pending_ already.
    if (const Json* id = member(object_at(message, "params"), "id")) cancelled_.insert(dump(*id));
    return;
  }
  pending_.push_back(std::move(message));
}

void Server::malformed_frame(std::string_view problem) {
  log(1, "tarnel-lsp: input passed over: " + std::string(problem));
}

void Server::handle_pending() {
  // An exit ends the loop at once, and the messages queued behind it get no answer.
  while (!pending_.empty() && !exit_code_) {
    const Json message = std::move(pending_.front());
    pending_.pop_front();
    // The JSON library reports misuse with exceptions; they end at this boundary as an answer.
    try {
      handle(message);
    } catch (const Json::exception& error) {
      // A request must get some answer or the client keeps waiting for it, so the exception
      // becomes an error response. A notification has no id to answer to and is only logged.
      if (const Json* id = member(message, "id")) respond_error(*id, kInvalidParams, error.what());
      else log(1, std::string("tarnel-lsp: a notification could not be read: ") + error.what());
    }
  }
  cancelled_.clear();  // the requests they name have been answered
}

void Server::handle(const Json& message) {
  const Json* id = member(message, "id");
  const Json* method_value = member(message, "method");
  if (!message.is_object() || !method_value || !method_value->is_string()) {
    // A response to a request of ours (none is sent), or no message at all.
    if (message.is_object() && (member(message, "result") || member(message, "error"))) return;
    if (id) respond_error(*id, kInvalidRequest, "not a request");
    else log(1, "tarnel-lsp: a message without a method was passed over");
    return;
  }
  const std::string method = method_value->get<std::string>();
  const Json& params = object_at(message, "params");
  // erase both tests for the id and uses it up, so a cancelled request is answered once, with the
  // error, before any of its work is done.
  if (id && cancelled_.erase(dump(*id)) > 0) {
    respond_error(*id, kRequestCancelled, "cancelled");
    return;
  }
  // Tested before the checks on initialize and shutdown, because exit is accepted in every state.
  // The process's exit code is 0 only if shutdown came first.
  if (method == "exit") {
    exit_code_ = shut_down_ ? 0 : 1;
    return;
  }
  // Until initialize, requests are refused and notifications are dropped without a word, as the
  // protocol has it.
  if (!initialized_ && method != "initialize") {
    if (id) respond_error(*id, kServerNotInitialized, "the server is not initialized");
    return;
  }
  if (shut_down_) {
    if (id) respond_error(*id, kInvalidRequest, "the server is shut down");
    return;
  }
  // An id marks a request, and each branch in here answers exactly once. The notifications below
  // never answer, so a method sent in the wrong form is not mistaken for the other: didOpen with
  // an id ends as an unknown method.
  if (id) {
    if (method == "initialize") {
      // A second initialize could change encoding_ and root_ under documents already open, so it
      // is refused.
      if (initialized_) return respond_error(*id, kInvalidRequest, "initialize was sent before");
      respond(*id, initialize(params));
    } else if (method == "shutdown") {
      shut_down_ = true;
      respond(*id, nullptr);
    } else if (method == "textDocument/completion") {
      respond(*id, completion(params));
    } else if (method == "textDocument/hover") {
      respond(*id, hover(params));
    } else if (method == "textDocument/definition") {
      respond(*id, definition(params));
    } else if (method == "textDocument/references") {
      respond(*id, references(params));
    } else if (method == "textDocument/documentSymbol") {
      respond(*id, symbols(params));
    } else if (method == "textDocument/codeAction") {
      respond(*id, code_actions(params));
    } else {
      respond_error(*id, kMethodNotFound, "unknown method " + method);
    }
    return;
  }
  if (method == "textDocument/didOpen") {
    did_open(params);
  } else if (method == "textDocument/didChange") {
    did_change(params);
  } else if (method == "textDocument/didClose") {
    did_close(params);
  } else if (method == "textDocument/didSave") {
    saved(params);
  } else if (method == "workspace/didChangeWatchedFiles") {
    files_changed(params);
  }
  // Other notifications ("initialized", "$/setTrace", …) need nothing.
}

void Server::respond(const Json& id, Json result) {
  // A null result is still sent as a member: a response needs either result or error, and null is
  // how the handlers say that they found nothing.
  send_(dump(Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}}));
}

void Server::respond_error(const Json& id, int code, std::string_view text) {
  send_(dump(Json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", std::string(text)}}}}));
}

void Server::notify(std::string_view method, Json params) {
  send_(dump(Json{{"jsonrpc", "2.0"}, {"method", std::string(method)}, {"params", std::move(params)}}));
}

void Server::log(int type, std::string_view text) {
  notify("window/logMessage", Json{{"type", type}, {"message", std::string(text)}});
}

Server::Json Server::initialize(const Json& params) {
  initialized_ = true;
  const Json* offered = member(object_at(object_at(params, "capabilities"), "general"), "positionEncodings");
  // UTF-16 is the protocol's default, which a client that offers no encodings expects. UTF-8 is
  // taken wherever it stands in the offered list. The choice is told back in the capabilities, and
  // from then on the conversions between offsets and positions use it.
  encoding_ = Encoding::Utf16;
  if (offered && offered->is_array()) {
    for (const Json& name : *offered) {
      if (name.is_string() && name.get<std::string>() == "utf-8") encoding_ = Encoding::Utf8;
    }
  }
  // Only the first workspace folder counts. Without a usable one, rootUri is tried and then the
  // older rootPath, which is a plain path and needs no decoding. root_ may stay empty; project_of
  // copes with that.
  if (const Json* folders = member(params, "workspaceFolders"); folders && folders->is_array() && !folders->empty()) {
    if (auto path = path_of_uri(string_at((*folders)[0], "uri"))) root_ = *path;
  }
  if (root_.empty()) {
    if (auto path = path_of_uri(string_at(params, "rootUri"))) root_ = *path;
    else root_ = string_at(params, "rootPath");
  }
  // The workspace's own project is checked from the start, before any of its files is opened.
  if (!root_.empty() && file_exists(join_path(root_, "config.vkd"))) project_at(root_);
  // These promises must match the branches of handle. A change of 2 asks for incremental edits,
  // the ones did_change applies by range, and includeText is false because saved reads no text.
  Json capabilities = {
      {"positionEncoding", encoding_ == Encoding::Utf8 ? "utf-8" : "utf-16"},
      {"textDocumentSync", {{"openClose", true}, {"change", 2}, {"save", {{"includeText", false}}}}},
      {"completionProvider", {{"triggerCharacters", {".", " ", "\""}}}},
      {"hoverProvider", true},
      {"definitionProvider", true},
      {"referencesProvider", true},
      {"documentSymbolProvider", true},
      {"codeActionProvider", {{"codeActionKinds", {"quickfix"}}}},
  };
  return {{"capabilities", std::move(capabilities)}, {"serverInfo", {{"name", "tarnel-lsp"}, {"version", kVersion}}}};
}

void Server::did_open(const Json& params) {
  const Json& document = object_at(params, "textDocument");
  const std::string uri = string_at(document, "uri");
  const auto path = path_of_uri(uri);
  if (!path) return;
  const Json* version = member(document, "version");
  // From here until did_close this text stands for the file, whatever is on disk. The URI is kept
  // as the client wrote it, for uri_of to give back.
  documents_[*path] = Document{uri, string_at(document, "text"), version && version->is_number_integer() ? version->get<long long>() : 0};
  project_of(*path).stale = true;
}

void Server::did_change(const Json& params) {
  const Json& identifier = object_at(params, "textDocument");
  const auto path = path_of_uri(string_at(identifier, "uri"));
  if (!path) return;
  const auto found = documents_.find(*path);
  // An edit to a file that was never opened has no text to apply to.
  if (found == documents_.end()) return;
  Document& document = found->second;
  const Json* changes = member(params, "contentChanges");
  if (!changes || !changes->is_array()) return;
  // The edits apply one after another, each range counting in the text that the edit before it
  // left behind; another order would put them in the wrong places. A change without a range
  // carries the whole new text.
  for (const Json& change : *changes) {
    const Json* text = member(change, "text");
    if (!text || !text->is_string()) continue;
    if (const auto range = range_in(change)) {
      apply_change(document.text, *range, text->get<std::string>(), encoding_);
    } else {
      document.text = text->get<std::string>();
    }
  }
  if (const Json* version = member(identifier, "version"); version && version->is_number_integer()) {
    document.version = version->get<long long>();
  }
  project_of(*path).stale = true;
}

void Server::did_close(const Json& params) {
  const auto path = path_of_uri(string_at(object_at(params, "textDocument"), "uri"));
  if (!path) return;
  // With the buffer gone, text_of reads the disk again, and the next look leaves the file out of
  // its buffers, so unsaved edits drop out of the verdicts.
  documents_.erase(*path);
  project_of(*path).stale = true;
}

void Server::saved(const Json& params) {
  const auto path = path_of_uri(string_at(object_at(params, "textDocument"), "uri"));
  if (!path) return;
  // Saved in place or through a file renamed over it: both are told to the model.
  Project& project = project_of(*path);
  project.disk.files.push_back(*path);
  project.disk.entries.push_back(*path);
  project.stale = true;
}

void Server::files_changed(const Json& params) {
  // The protocol's number for a change of content. Created (1) and deleted (3) also alter which
  // entries a directory has, so those paths go into both lists below, a changed one into files
  // alone.
  constexpr int kChanged = 2;
  const Json* changes = member(params, "changes");
  // The notification does not say which project a path belongs to, so each project gets the whole
  // list and sorts it by its own directory.
  for (auto& [directory, project] : projects_) {
    project.stale = true;
    const std::string below = directory.ends_with("/") ? directory : directory + "/";
    if (!changes || !changes->is_array()) {
      // Where the message cannot be read, the project is told that everything may have changed: a
      // needless look costs time, a missed change would leave old diagnostics standing.
      project.disk.everything = true;
      continue;
    }
    for (const Json& change : *changes) {
      const auto path = path_of_uri(string_at(change, "uri"));
      const Json* type = member(change, "type");
      if (!path || !type || !type->is_number_integer()) {
        project.disk.everything = true;
        continue;
      }
      // A path outside the project may still be read by it (a layout or folder named through "..").
      if (!path->starts_with(below)) {
        project.disk.everything = true;
        continue;
      }
      project.disk.files.push_back(*path);
      if (type->get<int>() != kChanged) project.disk.entries.push_back(*path);
    }
  }
}

Server::Project& Server::project_of(const std::string& path) {
  std::string directory;
  // The nearest directory upwards with a config.vkd owns the file, so in nested projects the inner
  // one wins. The walk ends at "/", after that has been tried too.
  for (std::optional<std::string_view> up = parent_path(path); up && !up->empty(); up = parent_path(*up)) {
    if (file_exists(join_path(*up, "config.vkd"))) {
      directory = std::string(*up);
      break;
    }
    if (*up == "/") break;
  }
  // A file under no configuration still needs a project: the workspace root if there is one, else
  // the file's own directory.
  if (directory.empty()) directory = root_.empty() ? std::string(parent_path(path).value_or("/")) : root_;
  return project_at(directory);
}

Server::Project& Server::project_at(const std::string& directory) {
  // One view for each directory, made when it is first asked for. The callback runs right after
  // opening and before any step, so a walk observer set in it is in place when the first reading
  // starts.
  auto [found, added] = projects_.try_emplace(directory);
  if (added) {
    found->second.view = open_(directory);
    if (opened_) opened_(directory, *found->second.view);
  }
  return found->second;
}

void Server::disk_changed(const std::string& project_dir, const site::ChangeSet& changes) {
  const auto found = projects_.find(project_dir);
  if (found == projects_.end()) return;
  site::ChangeSet& disk = found->second.disk;
  // Merged and not assigned, since several reports may come before begin_look takes them; an
  // assignment would lose the earlier ones.
  disk.everything = disk.everything || changes.everything;
  disk.structure = disk.structure || changes.structure;
  disk.files.insert(disk.files.end(), changes.files.begin(), changes.files.end());
  disk.entries.insert(disk.entries.end(), changes.entries.begin(), changes.entries.end());
  found->second.stale = true;
}

std::vector<std::string> Server::named_inputs(const std::string& project_dir) const {
  const auto found = projects_.find(project_dir);
  return found == projects_.end() ? std::vector<std::string>{} : found->second.view->named_inputs();
}

std::optional<std::string> Server::text_of(const std::string& path) const {
  // An open buffer wins over the file on disk. Offsets and ranges must be reckoned in the text the
  // editor shows, which may not be saved.
  if (const auto found = documents_.find(path); found != documents_.end()) return found->second.text;
  auto text = read_text_file(path);
  if (!text) return std::nullopt;
  return std::move(*text);
}

std::string Server::uri_of(const std::string& path) const {
  // For an open document the client's own spelling is returned, since it may encode characters
  // that uri_of_path leaves plain, and an editor may not recognise its document under another
  // spelling.
  if (const auto found = documents_.find(path); found != documents_.end()) return found->second.uri;
  return uri_of_path(path);
}

Server::Json Server::range_json(const site::FilePlace& where) const {
  const auto text = text_of(where.file);
  // A file that cannot be read still gets a valid range, the empty one at the start, so the
  // diagnostic is not lost.
  if (!text) return {{"start", position_json({})}, {"end", position_json({})}};
  const std::size_t start_of_line = line_start(*text, where.place.line - 1).value_or(text->size());
  const std::size_t offset = std::min(text->size(), start_of_line + where.place.column - 1);
  return {{"start", position_json(position_at(*text, offset, encoding_))},
          {"end", position_json(position_at(*text, offset + where.length, encoding_))}};
}

Server::Json Server::location_json(const std::string& path, const Json& range) const {
  return {{"uri", uri_of(path)}, {"range", range}};
}

bool Server::work(std::chrono::steady_clock::duration slice) {
  // The slice is one allowance for all projects together. The clock is read between steps and a
  // step is never cut short, so a call may overrun by one step; projects that got no turn are
  // reported as left.
  const auto start = std::chrono::steady_clock::now();
  bool left = false;
  for (auto& [directory, project] : projects_) {
    bool done = !project.stale && !project.looking && project.indexed;
    while (!done && std::chrono::steady_clock::now() - start < slice) done = step(directory, project);
    left = left || !done;
  }
  return left;
}

// Blocks until work reports nothing left. With the longest duration as its slice, the clock does
// not end a call early.
void Server::idle() {
  while (work(std::chrono::steady_clock::duration::max())) {
  }
}

bool Server::step(const std::string& project_dir, Project& project) {
  // Indexes are made only while no look is due or under way, so they do not hold back diagnostics.
  if (!project.stale && !project.looking) {
    if (!project.indexed) project.indexed = project.view->make_indexes();
    return project.indexed;
  }
  // The first reading goes in slices of its own before the first look. begin would otherwise have
  // to do what is left of it in a single step.
  if (!project.read) {
    project.read = project.view->read_ahead();
    return false;
  }
  // A change since the look began: it begins again, the model keeping what it was told before.
  if (project.stale) {
    begin_look(project_dir, project);
    return false;
  }
  // Each call moves the look on by a bounded part and returns to work, which checks the clock;
  // end_look runs only after advance reports that it is through.
  if (!project.view->advance()) return false;
  end_look(project_dir, project);
  return !project.stale;
}

Server::Json Server::diagnostic_json(const site::LocatedFailure& failure) const {
  Json diagnostic = {{"range", range_json(failure.where)}, {"severity", 1}, {"source", "tarnel"}, {"message", failure.message}};
  if (failure.pages.empty()) return diagnostic;
  Json related = Json::array();
  // The list of pages may be shorter than page_count, and the last one listed tells the rest: with
  // 3 listed of 10 its text ends in "(and 7 more pages; 10 in all)".
  for (std::size_t i = 0; i < failure.pages.size(); ++i) {
    std::string text = "fails here: " + failure.pages[i].file;
    if (i + 1 == failure.pages.size() && failure.page_count > failure.pages.size()) {
      text += " (and " + std::to_string(failure.page_count - failure.pages.size()) + " more pages; " +
              std::to_string(failure.page_count) + " in all)";
    }
    related.push_back({{"location", location_json(failure.pages[i].file, range_json(failure.pages[i]))}, {"message", text}});
  }
  diagnostic["relatedInformation"] = std::move(related);
  return diagnostic;
}

void Server::publish_file(const std::string& file, Json diagnostics) {
  Json params = {{"uri", uri_of(file)}, {"diagnostics", std::move(diagnostics)}};
  // The version lets the client tell which state of the document the diagnostics belong to. A file
  // that is not open has none.
  if (const auto found = documents_.find(file); found != documents_.end()) params["version"] = found->second.version;
  notify("textDocument/publishDiagnostics", std::move(params));
}

void Server::begin_look(const std::string& project_dir, Project& project) {
  // Cleared before the buffers and disk changes are gathered; whatever is marked stale after this
  // makes step begin the look again.
  project.stale = false;
  project.looking = true;
  Buffers buffers;
  // The closing slash keeps neighbours apart: "/work/site" must not take in the files of
  // "/work/site2".
  const std::string below = project_dir.ends_with("/") ? project_dir : project_dir + "/";
  for (const auto& [path, document] : documents_) {
    if (path.starts_with(below)) buffers.emplace(path, document.text);
  }
  const site::ChangeSet disk = std::move(project.disk);
  // Emptied by hand because a moved-from set has no promised content, and changes left in it would
  // be reported again to the next look.
  project.disk = {};
  // A layout buffer's own compile failure goes out at once; every page's verdict when the look ends.
  const auto early = project.view->begin(buffers, disk);
  if (early.empty()) return;
  const auto text_of_path = [this](const std::string& path) { return text_of(path); };
  std::map<std::string, Json> early_by_file;
  for (const site::LocatedFailure& failure : site::locate_failures(early, project_dir, text_of_path)) {
    auto [entry, added] = early_by_file.try_emplace(failure.where.file, Json::array());
    entry->second.push_back(diagnostic_json(failure));
  }
  for (auto& [file, diagnostics] : early_by_file) {
    // Noted as published so that end_look clears the file if the finished look no longer finds a
    // failure there.
    project.published.insert(file);
    publish_file(file, std::move(diagnostics));
  }
}

void Server::end_look(const std::string& project_dir, Project& project) {
  project.looking = false;
  const auto failures = project.view->finish();
  // The index describes the site before this look. facts_of makes a new one when a request next
  // needs it.
  project.by_layout.reset();
  const std::string below = project_dir.ends_with("/") ? project_dir : project_dir + "/";
  const auto text_of_path = [this](const std::string& path) { return text_of(path); };
  const auto located = site::locate_failures(failures, project_dir, text_of_path);
  // Publishing replaces all earlier diagnostics of a file, so failures and warnings are first
  // gathered by file and go out in one message; sent apart, the second would wipe out the first.
  std::map<std::string, Json> by_file;
  for (const site::LocatedFailure& failure : located) {
    auto [entry, added] = by_file.try_emplace(failure.where.file, Json::array());
    entry->second.push_back(diagnostic_json(failure));
  }
  // The warnings of the open pages: what the build accepts but the writer did not mean. They need no
  // index of pages by layout; completion and hover make it when first asked (facts_of), after the
  // diagnostics went out (at 100,000 posts making it here took three quarters of a keystroke's 58 ms).
  const ProjectFacts facts{project_dir, project.view->site(), nullptr};
  for (const auto& [path, document] : documents_) {
    if (!path.starts_with(below) || !path.ends_with(".epellum")) continue;
    for (const Warning& warning : page_warnings(facts, document.text)) {
      // The warning's offset counts in the buffer's text, and so must the place made from it;
      // range_json finds the same text again through text_of.
      const site::FilePlace where{path, site::place_of_offset(document.text, warning.span.offset), warning.span.length};
      Json diagnostic = {{"range", range_json(where)}, {"severity", 2}, {"source", "tarnel"}, {"code", warning.code},
                         {"message", warning.message}};
      auto [entry, added] = by_file.try_emplace(path, Json::array());
      entry->second.push_back(std::move(diagnostic));
    }
  }
  std::set<std::string> now;
  for (auto& [file, diagnostics] : by_file) {
    now.insert(file);
    publish_file(file, std::move(diagnostics));
  }
  // Files that had diagnostics before and have none now get an empty list, as the client keeps
  // showing the old ones until told otherwise. Files in both sets were already sent above.
  for (const std::string& file : project.published) {
    if (!now.contains(file)) publish_file(file, Json::array());
  }
  project.published = std::move(now);
}

// Waits only while the project has no site yet. After that a request is answered from the site the
// view has, even if the project is stale, so typing does not hold up completion. The steps taken
// here may publish diagnostics before the answer goes out.
ProjectFacts Server::facts_of(const std::string& path) {
  Project& project = project_of(path);
  // The first look is needed whole: it ends now.
  if (!project.view->site()) {
    while (project.stale || project.looking) step(project.view->project_dir(), project);
  }
  const site::BuiltSite* site = project.view->site();
  // The pages by layout serve the requests in layouts; one in a page (a hover on a link, a reference
  // from a layout name) looks the few it needs up without it.
  if (site && !project.by_layout && path.ends_with(".layout")) project.by_layout = index_pages_by_layout(*site);
  // The facts point into the view and into by_layout, which end_look resets, so they serve the
  // request at hand and must not be kept. The site, too, may be null.
  return ProjectFacts{project.view->project_dir(), site, project.by_layout ? &*project.by_layout : nullptr};
}

std::optional<Server::Positioned> Server::positioned(const Json& params) {
  const auto path = path_of_uri(string_at(object_at(params, "textDocument"), "uri"));
  const auto position = position_in(params);
  if (!path || !position) return std::nullopt;
  auto text = text_of(*path);
  if (!text) return std::nullopt;
  // The client's line and character become a byte offset by way of encoding_; the functions that
  // take a Positioned work on bytes alone.
  const std::size_t offset = offset_at(*text, *position, encoding_);
  return Positioned{*path, std::move(*text), offset, facts_of(*path)};
}

Server::Json Server::completion(const Json& params) {
  const auto at = positioned(params);
  if (!at) return nullptr;
  Json items = Json::array();
  for (const CompletionItem& item : complete(at->facts, at->path, at->text, at->offset)) {
    items.push_back({{"label", item.label}, {"kind", static_cast<int>(item.kind)}, {"detail", item.detail}});
  }
  return {{"isIncomplete", false}, {"items", std::move(items)}};
}

Server::Json Server::hover(const Json& params) {
  const auto at = positioned(params);
  if (!at) return nullptr;
  // Qualified because the member of the same name would hide the free function; definition below
  // does likewise.
  const auto shown = lsp::hover(at->facts, at->path, at->text, at->offset);
  if (!shown) return nullptr;
  return {{"contents", {{"kind", "markdown"}, {"value", *shown}}}};
}

Server::Json Server::definition(const Json& params) {
  const auto at = positioned(params);
  if (!at) return nullptr;
  const auto target = lsp::definition(at->facts, at->path, at->text, at->offset);
  // The target is worked out from the text and may name a file that does not exist, which an
  // editor could not open. One that exists is opened at its very start.
  if (!target || !file_exists(*target)) return nullptr;
  return location_json(*target, {{"start", position_json({})}, {"end", position_json({})}});
}

Server::Json Server::symbols(const Json& params) {
  const auto path = path_of_uri(string_at(object_at(params, "textDocument"), "uri"));
  if (!path) return nullptr;
  const auto text = text_of(*path);
  if (!text) return nullptr;
  Json found = Json::array();
  // Symbols come from the text alone, so this request neither opens a project nor waits for a
  // look.
  for (const DocumentSymbol& symbol : document_symbols(*path, *text)) {
    const Json range = range_json(site::FilePlace{*path, site::place_of_offset(*text, symbol.offset), symbol.length});
    found.push_back({{"name", symbol.name}, {"kind", symbol.kind}, {"range", range}, {"selectionRange", range}});
  }
  return found;
}

Server::Json Server::code_actions(const Json& params) {
  const std::string uri = string_at(object_at(params, "textDocument"), "uri");
  const Json* diagnostics = member(object_at(params, "context"), "diagnostics");
  Json actions = Json::array();
  if (!diagnostics || !diagnostics->is_array()) return actions;
  for (const Json& diagnostic : *diagnostics) {
    // The client hands back the diagnostics at the cursor, and their code tells which of them has
    // a fix. Others are passed over, and an empty list is a valid answer.
    if (string_at(diagnostic, "code") != "comment-in-text") continue;
    const auto start = position_in(Json{{"position", object_at(object_at(diagnostic, "range"), "start")}});
    if (!start) continue;
    // "#" is one unit in either encoding.
    const Json range = {{"start", position_json(*start)}, {"end", position_json({start->line, start->character + 1})}};
    Json edit = {{"range", range}, {"newText", "&num;"}};
    Json changes = Json::object();
    // Keyed by the URI as the client sent it, so that the edit lands in the document it has open.
    changes[uri] = Json::array({std::move(edit)});
    Json action = {{"title", "Write \"#\" as \"&num;\""}, {"kind", "quickfix"}, {"isPreferred", true}};
    action["diagnostics"] = Json::array({diagnostic});
    action["edit"] = {{"changes", std::move(changes)}};
    actions.push_back(std::move(action));
  }
  return actions;
}

Server::Json Server::references(const Json& params) {
  const auto at = positioned(params);
  if (!at) return nullptr;
  Json locations = Json::array();
  for (const std::string& page : layout_references(at->facts, at->path, at->text, at->offset)) {
    // Each at the layout name of the page's front matter.
    const auto page_text = text_of(page);
    // A page that cannot be read, or in which no layout name is found, is still listed, with a
    // length of 0 in place of the name's.
    const auto span = page_text ? site::layout_name_span(*page_text) : std::nullopt;
    const site::FilePlace where{page, span ? site::place_of_offset(*page_text, span->offset) : site::SourcePlace{}, span ? span->length : 0};
    locations.push_back(location_json(page, range_json(where)));
  }
  return locations;
}

}  // namespace tarnel::lsp
