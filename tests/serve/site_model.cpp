/*
 * Builds a small website project on disk and then changes it one step at a time, choosing each
 * step with a seeded generator. create() must run first; after that edit() either undoes a
 * breakage that has come due or rolls for one edit method, which changes the disk and returns a
 * sentence saying what it did. The methods share a model of the tree (files_ with contents,
 * directories_, links_), and later choices are drawn from that model, so it has to follow each
 * change on disk. Edits that break the project queue a repair in repairs_ with the paths it holds,
 * and locked() keeps the choosing code away from those paths until the repair has run.
 */
#include "serve/site_model.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace tarnel::serve_test {
namespace fs = std::filesystem;
namespace {

// Folders that hold pages; "posts" is the one the layouts list, so it must stay flat (a folder inside
// an iterated folder breaks the build, which only the breaking edits do on purpose).
const std::vector<std::string> kPageFolders{"", "posts", "posts", "pages", "docs/guides", "docs/deep/er"};
// Plain lower-case words with no quote, brace or markup character, so they can be put into quoted
// values, addresses and body text without escaping.
const std::vector<std::string> kWords{"river", "lantern", "quiet", "garden", "static", "paper",
                                      "stone", "window", "harbour", "meadow", "copper", "letter"};
// Titles with characters that HTML treats specially (&, <, >, an apostrophe) and with letters
// outside ASCII, so a wrong escape shows up in the pages. None may hold a double quote, because
// page_text() places them between double quotes as they are.
const std::vector<std::string> kTitles{"Fish & chips", "A <small> note", "Tom's page", "Ünïcode fête",
                                       "Plain title", "Numbers 1 < 2 > 0", "Quiet river"};

// A path without a slash gives the empty string, which stands for the project root;
// make_directory() ends its recursion on exactly that value.
std::string parent_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Compares whole path components, not just characters: "docs/guides" is under "docs", but
// "docs-old" is not, since the character after the prefix must be a slash. A path also counts as
// being under itself, which lets remove() and move() treat a single file and a whole folder alike.
bool starts_with_folder(std::string_view path, std::string_view folder) {
  return path == folder || (path.size() > folder.size() && path.substr(0, folder.size()) == folder &&
                            path[folder.size()] == '/');
}

// The caller's flags decide what happens to an existing file: O_TRUNC replaces the content,
// O_APPEND adds to it, O_EXCL makes the open fail. Errors are reported with ADD_FAILURE, which
// marks the test failed but lets it go on. Empty content still creates or cuts the file, because
// the open alone does that.
void write_bytes(const std::string& path, std::string_view content, int flags) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0666);
  if (fd < 0) {
    ADD_FAILURE() << "cannot open " << path << ": " << std::strerror(errno);
    return;
  }
  // write() may take fewer bytes than it was given, so the part already written is dropped from
  // the front and the rest is tried again. An interrupted call has written nothing and is simply
  // repeated.
  while (!content.empty()) {
    const ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ADD_FAILURE() << "cannot write " << path << ": " << std::strerror(errno);
      break;
    }
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  ::close(fd);
}

}  // namespace

// Seeds 0, 1 and 2 start from the states 1, 3 and 5, so neighbouring seeds never share a starting
// state. Nothing touches the disk here; create() does that.
SiteModel::SiteModel(std::string root, std::uint64_t seed, Edits edits)
    : root_(std::move(root)), state_(seed * 2 + 1), edits_(edits) {}

// splitmix64: the same sequence from the same seed with every compiler and standard library.
std::uint64_t SiteModel::below(std::uint64_t n) {
  // The state advances on each call, even when n is 0. Adding, removing or reordering a draw
  // therefore changes everything a seed produces from that point on.
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  // The result lies in 0 to n - 1. Zero is handled apart because a remainder by zero is undefined.
  return n == 0 ? 0 : z % n;
}

// Walks the model, not the disk, so the result comes in path order and a pick from it does not
// depend on how the system lists folders. Locked paths are left out, and so are links, which are
// kept in links_. An empty suffix matches any name.
std::vector<std::string> SiteModel::files_matching(std::string_view prefix, std::string_view suffix) const {
  std::vector<std::string> found;
  for (const auto& [path, content] : files_) {
    // substr() clamps a prefix longer than the path, but the suffix needs the size test first:
    // with a shorter path the subtraction would wrap round to a huge start and substr() would
    // throw.
    if (path.substr(0, prefix.size()) == prefix && path.size() >= suffix.size() &&
        path.substr(path.size() - suffix.size()) == suffix && !locked(path)) {
      found.push_back(path);
    }
  }
  return found;
}

// The folder itself is part of the result when it exists, so directories_below("static") also
// gives "static". Callers that must not touch the top folder have to take it out.
std::vector<std::string> SiteModel::directories_below(std::string_view prefix) const {
  std::vector<std::string> found;
  for (const std::string& path : directories_) {
    if (starts_with_folder(path, prefix) && !locked(path)) found.push_back(path);
  }
  return found;
}

// A path is locked from the moment an edit queues its repair until edit() takes that repair off
// the list. Only code that chooses paths asks this; write(), remove() and move() do not check,
// because the repairs themselves need them on held paths.
bool SiteModel::locked(std::string_view path) const {
  for (const Repair& repair : repairs_) {
    for (const std::string& held : repair.locked) {
      // Both directions count. With "data/nav.vkd" held, "data" is locked too, since moving or
      // deleting the folder would carry the held file away; with "static" held,
      // "static/css/site.css" is locked as well.
      if (starts_with_folder(path, held) || starts_with_folder(held, path)) return true;
    }
  }
  return false;
}

// The counter is shared with the generated texts and only grows, so a name made here does not come
// back later in the run. With the counter at 11, "posts", "new" and ".epellum" give
// "posts/new-12.epellum"; an empty directory gives "new-12.epellum" without a leading slash.
std::string SiteModel::fresh_name(std::string_view directory, std::string_view stem, std::string_view extension) {
  const std::string prefix = directory.empty() ? std::string() : std::string(directory) + "/";
  return prefix + std::string(stem) + "-" + std::to_string(++counter_) + std::string(extension);
}

std::vector<std::string> SiteModel::layouts() const {
  std::vector<std::string> names;
  // The 8 is the length of "layouts/" and the 7 that of ".layout": "layouts/home.layout" has 19
  // characters, and 19 - 8 - 7 leaves the 4 of "home". Searching for a slash from position 8 drops
  // layouts in subfolders.
  for (const std::string& path : files_matching("layouts/", ".layout")) {
    if (path.find('/', 8) == std::string::npos) names.push_back(path.substr(8, path.size() - 8 - 7));
  }
  return names;
}

// ---------------------------------------------------------------------------------------------- texts

std::string SiteModel::body_text() {
  std::string body = "\n";
  // One to four blocks, each a heading of either level, a list of one to three items, or a
  // paragraph with inline marks.
  const std::uint64_t blocks = 1 + below(4);
  for (std::uint64_t b = 0; b < blocks; ++b) {
    switch (below(4)) {
      case 0:
        body += "<3 " + pick(kWords) + " " + pick(kWords) + "\n";
        break;
      case 1:
        body += "<3<3 " + pick(kWords) + "\n";
        break;
      case 2:
        // The item count is drawn once, in the loop's initialiser. Drawn in the condition, it
        // would change on each pass and use up more of the random sequence.
        for (std::uint64_t i = 0, n = 1 + below(3); i < n; ++i) body += "~" + pick(kWords) + " item\n";
        break;
      default:
        body += "Some " + pick(kWords) + " words, with _" + pick(kWords) + "_ and *" + pick(kWords) + "* here.\n";
        break;
    }
  }
  return body;
}

std::string SiteModel::page_text(const std::string& layout) {
  // The title must stay the first line, because the retitling in edit_page() replaces everything
  // up to the first newline. The counter makes the text new even when the same title is drawn
  // twice, so a rewrite is always a real change.
  std::string text = "\"title\" >~< \"" + pick(kTitles) + " " + std::to_string(++counter_) + "\"\n";
  text += "\"layout\" >~< \"" + layout + "\"\n";
  text += "\"description\" >~< \"About " + pick(kWords) + "\"\n";
  // The optional parts give the post layout both sides of its two conditions: about 40 pages in
  // 100 carry a date, and about 15 in 100 have no text after the front matter.
  if (chance(40)) text += "\"user_config\" >~< |\n    \"date\" >~< \"2026-01-" + std::to_string(1 + below(28)) + "\"\n|\n";
  if (chance(85)) text += "(^-^)\n" + body_text();
  return text;
}

// Each call puts a new edition number into the footer, so rewriting a layout changes the output of
// the pages that use it even though the rest of the markup is the same. The navigation in the
// shared head makes each of these layouts depend on the data files too.
std::string SiteModel::layout_text(const std::string& name) {
  const std::string edition = std::to_string(++counter_);
  const std::string head =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>{ page.data.title } · "
      "{ site.config.user_config.site_name }</title></head>\n<body>\n"
      "<nav>{{ for l in data.nav.items }}<a href=\"{ l.url }\">{ l.name }</a>{{ endfor }}</nav>\n";
  const std::string foot = "<footer>{ site.config.user_config.author }, edition " + edition + "</footer>\n</body></html>\n";
  // This form lists the posts with address, title and description, so a page using it has to
  // change when some other page is created, moved or retitled.
  if (name == "home") {
    return head + "<main>{ page.content }</main>\n<ul>\n{{- for p in site.iter_content.posts }}\n"
                  "<li>{ @index }: <a href=\"{ p.url }\">{ p.data.title }</a> ({ p.data.description })</li>\n"
                  "{{- endfor }}\n</ul>\n" + foot;
  }
  if (name == "post") {
    return head + "<article><h1>{ page.data.title }</h1>\n"
                  "{{ if page.content }}{ page.content }{{ else }}<p>No text yet.</p>{{ endif }}\n"
                  "{{ if page.data.user_config }}<time>{ page.data.user_config.date }</time>{{ endif }}</article>\n" +
           foot;
  }
  // Any other name, "page" and "spare" among them, gets this form. It prints the output
  // directory's name, so a change of dist_dir shows in the page text and not only in where the
  // files go.
  return head + "<main>{ page.content | unescaped }</main>\n<p>{ page.url } in { site.config.dist_dir }</p>\n" + foot;
}

std::string SiteModel::data_text() {
  std::string text = "\"items\" >~< [\n";
  // One to three entries, never none. The keys "name" and "url" are the ones the navigation loop
  // in layout_text() reads.
  for (std::uint64_t i = 0, n = 1 + below(3); i < n; ++i) {
    text += "    | \"name\" >~< \"" + pick(kWords) + "\" \"url\" >~< \"/" + pick(kWords) + "\" |,\n";
  }
  return text + "]\n";
}

// Renders the configuration from the model's fields, so callers change the fields first and then
// write the result. A key whose field is empty or switched off is left out altogether, which gives
// the project a configuration without that key.
std::string SiteModel::config_text() {
  const auto list = [](const std::vector<std::string>& items) {
    std::string text = "[";
    for (std::size_t i = 0; i < items.size(); ++i) text += (i ? ", \"" : "\"") + items[i] + "\"";
    return text + "]";
  };
  // The comment must remain the first line and "user_config" the last key: edit_config() cuts the
  // part between them out for its description.
  std::string text = "# The generated project.\n\"dist_dir\" >~< \"" + dist_dir_ + "\"\n";
  if (!copy_files_.empty()) text += "\"copy_files\" >~< " + list(copy_files_) + "\n";
  if (with_iter_content_) text += "\"iter_content\" >~< " + list(iter_content_) + "\n";
  text += "\"user_config\" >~< |\n    \"site_name\" >~< \"" + site_name_ + "\"\n    \"author\" >~< \"" + author_ + "\"\n|\n";
  return text;
}

std::string SiteModel::copied_text(std::string_view path) {
  const std::string n = std::to_string(++counter_);
  if (path.ends_with(".png") || path.ends_with(".bin")) {
    // The lengths are given because a string built from a bare character pointer would stop at the
    // first NUL. After these 12 bytes come 16 to 3015 random ones, so the content is not valid
    // text and its size varies.
    std::string bytes("\x89PNG\r\n\x1a\n", 8);
    bytes += std::string("\0\0\0\r", 4);  // NUL bytes travel unchanged
    for (std::uint64_t i = 0, size = 16 + below(3000); i < size; ++i) bytes += static_cast<char>(below(256));
    return bytes;
  }
  if (path.ends_with(".css")) return "body \\{ color: #" + n + "; }\n";
  if (path.ends_with(".js")) return "console.log('copied " + n + "');\n";
  if (path.ends_with(".html")) return "<!DOCTYPE html><p>A copied page " + n + "; it gets no script.</p>\n";
  return "copied text " + n + " about " + pick(kWords) + "\n";
}

// --------------------------------------------------------------------------------------- disk and model

void SiteModel::make_directory(const std::string& path) {
  // Parents are made first through the recursion, and a folder the model already knows costs no
  // system call. EEXIST is accepted, so a folder that is on disk but not in the model is simply
  // taken into it.
  if (path.empty() || directories_.count(path)) return;
  make_directory(parent_of(path));
  const std::string full = root_ + "/" + path;
  if (mkdir(full.c_str(), 0777) != 0 && errno != EEXIST) {
    ADD_FAILURE() << "cannot create " << full << ": " << std::strerror(errno);
  }
  directories_.insert(path);
}

void SiteModel::write(const std::string& path, const std::string& content) {
  make_directory(parent_of(path));
  // Rewrites the file in place: it stays the same file on disk and is empty for a moment between
  // the open and the write. The two save methods below replace the file instead, which a watcher
  // sees as different events.
  write_bytes(root_ + "/" + path, content, O_TRUNC);
  files_[path] = content;
}

// A save that the watcher sees half done: the file is cut, written in two parts with a pause between.
void SiteModel::write_in_two_parts(const std::string& path, const std::string& content) {
  make_directory(parent_of(path));
  // The cut is made by bytes, so it can fall inside the front matter or inside a letter of several
  // bytes. A reader that comes during the pause finds a file that may not parse; the model records
  // only the whole content, which is what must be served in the end.
  const std::size_t half = content.size() / 2;
  write_bytes(root_ + "/" + path, std::string_view(content).substr(0, half), O_TRUNC);
  std::this_thread::sleep_for(std::chrono::milliseconds(3));
  write_bytes(root_ + "/" + path, std::string_view(content).substr(half), O_APPEND);
  files_[path] = content;
}

// The way most editors save: a new file beside the old one, renamed over it.
void SiteModel::save_through_temporary(const std::string& path, const std::string& content) {
  make_directory(parent_of(path));
  // The temporary file lies in the same folder because rename() works only within one file system.
  // The rename replaces the old file in one step, so the path is never missing, and the name
  // ending in ".tmp~" does not look like a page while it exists.
  const std::string temporary = root_ + "/" + path + ".tmp~";
  write_bytes(temporary, content, O_TRUNC);
  if (rename(temporary.c_str(), (root_ + "/" + path).c_str()) != 0) {
    ADD_FAILURE() << "cannot rename " << temporary << ": " << std::strerror(errno);
  }
  files_[path] = content;
}

// The way vim saves by default: the old file renamed to a backup, the new one written, the backup removed.
void SiteModel::save_keeping_backup(const std::string& path, const std::string& content) {
  const std::string full = root_ + "/" + path;
  const std::string backup = full + "~";
  // A path the model does not know has nothing to back up, so it is only written.
  const bool existed = files_.count(path) > 0;
  if (existed && rename(full.c_str(), backup.c_str()) != 0) ADD_FAILURE() << "cannot rename " << full;
  // O_EXCL refuses to open a file that still exists, so the new content can only go into a new
  // file. Between the rename and this open the path is missing, a state a watcher may take for a
  // deletion.
  write_bytes(full, content, O_TRUNC | O_EXCL);
  if (existed) unlink(backup.c_str());
  files_[path] = content;
}

// Works for a file, a link or a folder with everything in it. A link is removed itself and its
// target stays. All three records are cleaned by the same prefix test, so no later edit picks
// something that has gone.
void SiteModel::remove(const std::string& path) {
  std::error_code error;
  fs::remove_all(root_ + "/" + path, error);
  if (error) ADD_FAILURE() << "cannot remove " << path << ": " << error.message();
  std::erase_if(files_, [&](const auto& entry) { return starts_with_folder(entry.first, path); });
  std::erase_if(directories_, [&](const std::string& folder) { return starts_with_folder(folder, path); });
  std::erase_if(links_, [&](const std::string& link) { return starts_with_folder(link, path); });
}

// The disk is changed first, and when that fails the records stay as they were. The caller must
// see to it that the target is free: rename() replaces an existing file without asking, and two
// entries would then fall together in the model.
void SiteModel::move(const std::string& from, const std::string& to) {
  make_directory(parent_of(to));
  if (rename((root_ + "/" + from).c_str(), (root_ + "/" + to).c_str()) != 0) {
    ADD_FAILURE() << "cannot rename " << from << " to " << to << ": " << std::strerror(errno);
    return;
  }
  // Keeps what follows the old prefix: moving "docs/guides" to "manual" turns
  // "docs/guides/start.epellum" into "manual/start.epellum". For a single file the rest is empty
  // and the result is the new name.
  const auto moved = [&](const std::string& path) { return to + path.substr(from.size()); };
  std::map<std::string, std::string> files;
  for (auto& [path, content] : files_) files[starts_with_folder(path, from) ? moved(path) : path] = std::move(content);
  files_ = std::move(files);
  std::set<std::string> directories;
  for (const std::string& folder : directories_) {
    directories.insert(starts_with_folder(folder, from) ? moved(folder) : folder);
  }
  directories_ = std::move(directories);
  std::set<std::string> links;
  // Only the link's own path is updated. Its target text stays as it was, so a relative link that
  // moves to another depth may afterwards point somewhere else or to nothing.
  for (const std::string& link : links_) links.insert(starts_with_folder(link, from) ? moved(link) : link);
  links_ = std::move(links);
}

// Copies the contents now and returns a function that puts them back, so it must be called before
// the change it is meant to undo. Links below the path are not captured; remove() also drops them
// from links_, so disk and model still agree after the repair. A path that does not exist yet
// gives an undo that only removes it.
std::function<void()> SiteModel::snapshot(const std::string& path) {
  std::map<std::string, std::string> files;
  for (const auto& [file, content] : files_) {
    if (starts_with_folder(file, path)) files[file] = content;
  }
  std::set<std::string> directories;
  for (const std::string& folder : directories_) {
    if (starts_with_folder(folder, path)) directories.insert(folder);
  }
  // The closure keeps a pointer to this model, so the model must stay at its address as long as
  // the repair is waiting.
  return [this, path, files, directories] {
    std::error_code ignored;
    // Looks at the path itself without following links, so a dangling link there also counts as
    // present and is cleared before the old state is written.
    if (fs::exists(fs::symlink_status(root_ + "/" + path, ignored))) remove(path);
    for (const std::string& folder : directories) make_directory(folder);
    for (const auto& [file, content] : files) write(file, content);
  };
}

// ------------------------------------------------------------------------------------------- the project

void SiteModel::create() {
  // The root must not exist yet, so create() is for one call on a fresh path.
  if (mkdir(root_.c_str(), 0777) != 0) ADD_FAILURE() << "cannot create " << root_ << ": " << std::strerror(errno);
  write("config.vkd", config_text());
  for (const char* name : {"home", "post", "page"}) write(std::string("layouts/") + name + ".layout", layout_text(name));
  write("data/nav.vkd", data_text());
  write("data/more/links.vkd", data_text());
  write("index.epellum", page_text("home"));
  write("about.epellum", page_text("page"));
  for (int i = 1; i <= 5; ++i) write("posts/post-" + std::to_string(i) + ".epellum", page_text("post"));
  write("pages/contact.epellum", page_text("page"));
  write("docs/guides/start.epellum", page_text("page"));
  write("docs/deep/er/leaf.epellum", page_text("post"));
  // Some of these matter only later: edit_config() may name "robots.txt", "static/css" or
  // "assets/img" as things to copy, and "notes.txt" as a thing to iterate although it is a file.
  for (const char* path : {"static/css/site.css", "static/js/app.js", "static/img/logo.png", "static/extra.html",
                           "robots.txt", "assets/img/photo.png", "notes.txt"}) {
    write(path, copied_text(path));
  }

  // Outside the project, beside it: a page that a link inside points to, and the layout it names by its
  // absolute path. The model does not list them among its files; only edit_outside changes them.
  const std::string elsewhere = root_ + "-elsewhere";
  if (mkdir(elsewhere.c_str(), 0777) != 0) ADD_FAILURE() << "cannot create " << elsewhere << ": " << std::strerror(errno);
  write_bytes(elsewhere + "/outer.layout", layout_text("page"), O_TRUNC);
  // The page names its layout without the ".layout" ending, as pages inside the project do, only
  // with the folder's path in front.
  write_bytes(elsewhere + "/shared.epellum", page_text(elsewhere + "/outer"), O_TRUNC);
  if (symlink((elsewhere + "/shared.epellum").c_str(), (root_ + "/pages/shared.epellum").c_str()) != 0) {
    ADD_FAILURE() << "cannot link pages/shared.epellum: " << std::strerror(errno);
  }
}

std::string SiteModel::edit_outside() {
  const std::string elsewhere = root_ + "-elsewhere";
  // Half of these edits change the layout, a quarter rewrite the page in place and a quarter
  // replace it by a rename. In the last case the link inside the project is untouched but leads to
  // a new file, so watching only the old one would not be enough.
  if (chance(50)) {
    write_bytes(elsewhere + "/outer.layout", layout_text("page"), O_TRUNC);
    return "edit the layout outside the project";
  }
  const std::string text = page_text(elsewhere + "/outer");
  if (chance(50)) {
    write_bytes(elsewhere + "/shared.epellum", text, O_TRUNC);
    return "edit the linked page outside the project";
  }
  write_bytes(elsewhere + "/.shared.tmp", text, O_TRUNC);
  if (rename((elsewhere + "/.shared.tmp").c_str(), (elsewhere + "/shared.epellum").c_str()) != 0) {
    ADD_FAILURE() << "cannot rename the linked page: " << std::strerror(errno);
  }
  return "save the linked page outside the project through a temporary file";
}

std::string SiteModel::edit() {
  // Counts calls to edit(), and the due steps of the repairs are measured in it. A breakage at
  // step 10 gets a due step from 11 to 13.
  ++step_;
  for (auto it = repairs_.begin(); it != repairs_.end(); ++it) {
    if (it->due <= step_) {
      // The repair is moved out and erased before it runs, which lifts its locks and leaves
      // nothing to do with the iterator afterwards. Only one repair runs in a call: when two are
      // due at step 12, the second waits until step 13.
      Repair repair = std::move(*it);
      repairs_.erase(it);
      repair.undo();
      return "repair: " + repair.description;
    }
  }
  // The extra edits take about 30 calls in 100, and only in this mode. In other modes the test
  // stops before chance(), so no number is drawn for it.
  if (edits_ == Edits::Every && chance(30)) return edit_more();
  // The bounds are running totals, so the shares out of 100 are 34 for pages, 10 layouts, 7 data,
  // 8 configuration, 15 copied files, 6 folder moves, 4 outside and 16 breakages.
  const std::uint64_t roll = below(100);
  if (roll < 34) return edit_page();
  if (roll < 44) return edit_layout();
  if (roll < 51) return edit_data();
  if (roll < 59) return edit_config();
  if (roll < 74) return edit_copied();
  if (roll < 80) return move_folder();
  if (roll < 84) return edit_outside();
  return break_project();
}

// Also the fallback of the other edit methods when their paths are locked or missing, so it must
// always find something to do. It can, because creating a page needs no existing one.
std::string SiteModel::edit_page() {
  std::vector<std::string> pages = files_matching("", ".epellum");
  std::vector<std::string> names = layouts();
  if (names.empty()) names.push_back("page");
  // With no unlocked page the only possible kind is creation; the others pick from the list and
  // need at least one entry.
  const std::uint64_t kind = pages.empty() ? 0 : below(8);
  if (kind == 0) {
    const std::string path = fresh_name(pick(kPageFolders), "new", ".epellum");
    write(path, page_text(pick(names)));
    return "create page " + path;
  }
  const std::string path = pick(pages);
  const std::string layout = pick(names);
  switch (kind) {
    case 1:
      remove(path);
      return "delete page " + path;
    case 2: {
      const std::string to = fresh_name(pick(kPageFolders), "moved", ".epellum");
      move(path, to);
      return "rename page " + path + " to " + to;
    }
    case 3:
      save_through_temporary(path, page_text(layout));
      return "save page " + path + " through a temporary file renamed over it";
    case 4:
      save_keeping_backup(path, page_text(layout));
      return "save page " + path + " keeping a backup until written";
    case 5:
      write_in_two_parts(path, page_text(layout));
      return "write page " + path + " in two parts";
    case 6: {
      // Only the front matter changes: the title other pages list, or the layout.
      std::string text = files_.at(path);
      // Cuts after the first line, which page_text() makes the title. The rest stays byte for
      // byte, so the page keeps its layout and body while pages that list it have to show the new
      // title.
      const std::size_t end = text.find('\n');
      text = "\"title\" >~< \"Retitled " + std::to_string(++counter_) + "\"\n" + text.substr(end + 1);
      write(path, text);
      return "retitle page " + path;
    }
    default:
      write(path, page_text(layout));
      return "rewrite page " + path + " (layout " + layout + ")";
  }
}

std::string SiteModel::edit_layout() {
  std::vector<std::string> names = layouts();
  if (names.empty() || chance(15)) {
    // "spare" comes into being only here, since create() does not write it. For the other three
    // this writes the file again, or brings it back if it is missing.
    const std::string name = pick(std::vector<std::string>{"home", "post", "page", "spare"});
    if (locked("layouts/" + name + ".layout")) return edit_page();
    write("layouts/" + name + ".layout", layout_text(name));
    return "write layout " + name;
  }
  const std::string name = pick(names);
  const std::string path = "layouts/" + name + ".layout";
  if (chance(20)) {
    save_through_temporary(path, layout_text(name));
    return "save layout " + name + " through a temporary file";
  }
  // Only the spare layout is deleted without a repair. A page that uses it goes on naming it until
  // that page is rewritten or the layout is made again; deleting one of the main layouts is left
  // to break_project(), which puts it back.
  if (name == "spare" && chance(50)) {
    remove(path);
    return "delete layout spare";
  }
  write(path, layout_text(name));
  return "edit layout " + name;
}

std::string SiteModel::edit_data() {
  std::vector<std::string> data = files_matching("data/", ".vkd");
  const std::uint64_t kind = below(5);
  if (kind == 0 || data.empty()) {
    // A second file with a stem that exists already: the one found later in the walk wins.
    const std::string path = pick(std::vector<std::string>{"data/extra.vkd", "data/sub/nav.vkd", "data/sub/links.vkd"});
    if (locked(path)) return edit_page();
    write(path, data_text());
    return "write data file " + path;
  }
  const std::string path = pick(data);
  // "data/nav.vkd" is never deleted here because the layouts read their navigation from it, and
  // the last unlocked data file is kept too.
  if (kind == 1 && path != "data/nav.vkd" && data.size() > 1) {
    remove(path);
    return "delete data file " + path;
  }
  write(path, data_text());
  return "edit data file " + path;
}

std::string SiteModel::edit_config() {
  if (locked("config.vkd")) return edit_page();
  switch (below(5)) {
    case 0:
      dist_dir_ = dist_dir_ == "public" ? "out" : "public";
      break;
    case 1:
      // The choices include a folder inside another, an order that differs, and an empty list, for
      // which config_text() leaves the key out.
      copy_files_ = pick(std::vector<std::vector<std::string>>{
          {"static", "robots.txt"}, {"static"}, {"robots.txt", "static", "assets/img"}, {}, {"static/css", "robots.txt"}});
      break;
    case 2:
      with_iter_content_ = chance(85);
      // Next to the ordinary lists there is a folder that does not exist, the same folder twice,
      // and a plain file. The list is drawn even when the key is switched off, and then has no
      // effect on the text.
      iter_content_ = pick(std::vector<std::vector<std::string>>{
          {"posts"}, {"posts", "pages"}, {"pages", "posts", "nowhere"}, {"posts", "posts"}, {"posts", "notes.txt"}});
      break;
    default:
      site_name_ = "Site " + pick(kWords);
      author_ = "Author " + std::to_string(++counter_);
      break;
  }
  const std::string text = config_text();
  if (chance(30)) {
    save_through_temporary("config.vkd", text);
  } else {
    write("config.vkd", text);
  }
  // Takes the text between the first line and "user_config". With only the dist_dir "public" set,
  // the first newline is at 24 and "user_config" starts at 49, so 49 - 24 - 1 = 24 characters are
  // taken from position 25.
  return "edit configuration: " + text.substr(text.find('\n') + 1, text.find("\"user_config\"") - text.find('\n') - 1);
}

std::string SiteModel::edit_copied() {
  // "robots.txt" lies in neither folder, so it is not in this list and has a case of its own.
  std::vector<std::string> copied = files_matching("static/", "");
  for (const std::string& path : files_matching("assets/", "")) copied.push_back(path);
  const std::vector<std::string> folders{"static", "static/css", "static/img", "static/fonts", "assets/img"};
  const std::vector<std::string> extensions{".css", ".js", ".png", ".txt", ".html", ".bin", ".woff2"};
  // Nine values for seven cases: 6, 7 and 8 all reach the default, which makes changing an
  // existing file the most frequent edit. Without files only creation is possible.
  const std::uint64_t kind = copied.empty() ? 0 : below(9);
  switch (kind) {
    case 0: {
      const std::string folder = pick(folders);
      if (locked(folder)) return edit_page();
      const std::string path = fresh_name(folder, "file", pick(extensions));
      write(path, copied_text(path));
      return "create copied file " + path;
    }
    case 1: {
      const std::string path = pick(copied);
      remove(path);
      return "delete copied file " + path;
    }
    case 2: {
      const std::string from = pick(copied);
      const std::string folder = pick(folders);
      if (locked(folder)) return edit_page();
      // The ending goes along because copied_text() chooses the kind of content by it, so a later
      // edit of the renamed file still writes the same kind.
      const std::string to = fresh_name(folder, "renamed", from.substr(from.rfind('.')));
      move(from, to);
      return "rename copied file " + from + " to " + to;
    }
    case 3: {
      if (locked("static")) return edit_page();
      const std::string folder = fresh_name("static", "dir", "") + "/inner";
      write(folder + "/a.txt", copied_text("a.txt"));
      write(folder + "/b.png", copied_text("b.png"));
      return "create copied folder " + folder;
    }
    case 4: {
      std::vector<std::string> inner = directories_below("static");
      // The top folder is taken out, since losing all of "static" is a breakage that needs a
      // repair and belongs to break_project().
      std::erase(inner, "static");
      if (inner.empty()) return edit_page();
      const std::string folder = pick(inner);
      if (chance(50)) {
        remove(folder);
        return "delete copied folder " + folder;
      }
      // The new place is directly below "static" and has a fresh name, so it can never lie inside
      // the folder being moved, which rename() would refuse.
      const std::string to = fresh_name("static", "folder", "");
      move(folder, to);
      return "rename copied folder " + folder + " to " + to;
    }
    case 5:
      if (locked("robots.txt")) return edit_page();
      write("robots.txt", copied_text("robots.txt"));
      return "edit robots.txt";
    default: {
      const std::string path = pick(copied);
      if (chance(30)) {
        save_through_temporary(path, copied_text(path));
        return "save copied file " + path + " through a temporary file";
      }
      write(path, copied_text(path));
      return "edit copied file " + path;
    }
  }
}

// Pages that move because their folder did.
std::string SiteModel::move_folder() {
  std::vector<std::string> candidates;
  // The first five exist from the start; the last three appear only after an earlier move, so
  // folders can travel on from where they were put.
  for (const char* folder : {"pages", "docs", "docs/guides", "docs/deep", "docs/deep/er", "manual",
                                    "docs/manual", "archive/pages"}) {
    if (directories_.count(folder) && !locked(folder)) candidates.push_back(folder);
  }
  if (candidates.empty()) return edit_page();
  const std::string from = pick(candidates);
  std::string to = pick(std::vector<std::string>{"pages", "manual", "docs/manual", "archive/pages", "docs/guides"});
  // A target that exists, is held, or lies inside the source is replaced by a fresh one below
  // "archive". Moving "docs" to "docs/manual", for example, cannot work and becomes a move to
  // something like "archive/moved-17".
  if (directories_.count(to) || starts_with_folder(to, from) || locked(to)) to = fresh_name("archive", "moved", "");
  move(from, to);
  return "rename folder " + from + " to " + to;
}

// An edit that makes the build fail, undone one to three edits later.
std::string SiteModel::break_project() {
  // One possible way to break the build. All of them are listed first and only the chosen one is
  // applied, so texts made inside apply are not generated, and use no random numbers, for those
  // not taken.
  struct Breakage {
    std::string path;  // what the repair puts back
    std::string description;
    std::function<void()> apply;
  };
  std::vector<std::string> pages = files_matching("", ".epellum");
  std::vector<std::string> names = layouts();
  std::vector<Breakage> choices;
  if (!pages.empty()) {
    const std::string page = pick(pages);
    choices.push_back({page, "page " + page + " without a title",
                       [this, page] { write(page, "\"layout\" >~< \"page\"\n\"description\" >~< \"x\"\n(^-^)\nText\n"); }});
    choices.push_back({page, "page " + page + " naming a missing layout",
                       [this, page] { write(page, page_text("missing")); }});
    choices.push_back({page, "page " + page + " with a third part",
                       [this, page] { write(page, page_text("page") + "\n(^-^)\nmore\n(^-^)\nand more\n"); }});
    choices.push_back({page, "page " + page + " that is not UTF-8",
                       [this, page] { write(page, "\"title\" >~< \"\xff\xfe\"\n"); }});
  }
  if (!names.empty()) {
    const std::string layout = "layouts/" + pick(names) + ".layout";
    choices.push_back({layout, "layout " + layout + " that does not compile",
                       [this, layout] { write(layout, "<p>{{ if page.data.title }}never closed</p>\n"); }});
    choices.push_back({layout, "layout " + layout + " deleted", [this, layout] { remove(layout); }});
  }
  choices.push_back({"data/nav.vkd", "data file without items",
                     [this] { write("data/nav.vkd", "\"links\" >~< [\"a\"]\n"); }});
  choices.push_back({"data", "every data file deleted, the folder left empty", [this] {
                       remove("data");
                       make_directory("data");
                     }});
  choices.push_back({"config.vkd", "configuration that does not parse",
                     [this] { write("config.vkd", "\"dist_dir\" >~< \n\"copy_files\" >~< [\"static\"\n"); }});
  choices.push_back({"config.vkd", "configuration copying a missing file", [this] {
                       // The missing file is in the list only while the text is rendered. The
                       // field gets its old value back at once, so a later edit_config() starts
                       // from a list that works.
                       const std::vector<std::string> saved = copy_files_;
                       copy_files_.push_back("missing.txt");
                       write("config.vkd", config_text());
                       copy_files_ = saved;
                     }});
  // Nothing exists at this path beforehand, so the snapshot is empty and its undo just deletes the
  // file. The same holds for the folder in the next choice.
  choices.push_back({"posts/README", "a file without extension in the iterated folder",
                     [this] { write("posts/README", "read me\n"); }});
  choices.push_back({"posts/drafts", "a folder inside the iterated folder",
                     [this] { write("posts/drafts/draft.epellum", page_text("post")); }});
  choices.push_back({"static", "the copied folder deleted", [this] { remove("static"); }});
  choices.push_back({"layouts", "the layouts folder renamed away", [this] { move("layouts", "layouts-old"); }});

  // Drops the choices that would touch something another repair still holds; otherwise a snapshot
  // could save the broken state and bring it back later.
  std::erase_if(choices, [&](const Breakage& choice) { return locked(choice.path); });
  if (choices.empty()) return edit_page();
  Breakage choice = pick(choices);
  std::set<std::string> held{choice.path};
  // Must come before choice.apply(), as the snapshot reads the contents from the model at this
  // moment.
  std::function<void()> undo = snapshot(choice.path);
  if (choice.path == "layouts") {
    // The moved folder needs its own lock, since "layouts-old" is not under "layouts" by the
    // component rule. The undo deletes it and then writes the layouts afresh from the snapshot
    // instead of renaming it back.
    held.insert("layouts-old");
    undo = [this, restore = std::move(undo)] {
      remove("layouts-old");
      restore();
    };
  }
  if (choice.path == "config.vkd") {
    // Folders the configuration names stay as they are while it is broken, so the repair brings the old state.
    held.insert("static");
    held.insert("robots.txt");
  }
  choice.apply();
  // Due one to three steps from now, because below(3) gives 0 to 2. From here on the held paths
  // are locked.
  repairs_.push_back({step_ + 1 + static_cast<int>(below(3)), choice.description, held, std::move(undo)});
  return "break: " + choice.description;
}

// ------------------------------------------------------------------------------------ Edits::Every only

void SiteModel::make_link(const std::string& path, const std::string& target) {
  make_directory(parent_of(path));
  const std::string full = root_ + "/" + path;
  // Made beside and renamed into place, as `ln -sfn` does: a link pointed elsewhere is never missing.
  const std::string temporary = full + ".link~";
  ::unlink(temporary.c_str());
  // symlink() fails when its name is taken, hence the unlink before it. rename() acts on a link
  // itself and not on what it points to, so an existing link is replaced and its old target is
  // left alone.
  if (symlink(target.c_str(), temporary.c_str()) != 0 || rename(temporary.c_str(), full.c_str()) != 0) {
    ADD_FAILURE() << "cannot link " << path << " to " << target << ": " << std::strerror(errno);
    return;
  }
  // A path is recorded either as a file or as a link. Left in files_, it could be picked as a page
  // and a write would go through the link into another file.
  files_.erase(path);
  links_.insert(path);
}

std::string SiteModel::edit_more() {
  // The last case, taking permissions, can be reached only when eight values are allowed. Links
  // have two values of their own and also get the two fault values when no faults file is set.
  switch (below(permission_edits_ ? 8 : 7)) {
    case 0: return move_folder_out_and_back();
    case 1: return replace_file_with_folder();
    case 2:
    case 3: return edit_link();
    case 4: return delete_config();
    case 5:
    case 6: return faults_file_.empty() ? edit_link() : inject_fault();
    default: return take_permissions();
  }
}

// A folder of pages moved out of the project (beside it), and moved back in a few edits later.
std::string SiteModel::move_folder_out_and_back() {
  std::vector<std::string> candidates;
  for (const std::string& folder : directories_) {
    if ((folder == "pages" || folder.starts_with("docs") || folder.starts_with("manual") ||
         folder.starts_with("archive")) && !locked(folder)) {
      candidates.push_back(folder);
    }
  }
  if (candidates.empty()) return edit_page();
  const std::string from = pick(candidates);
  // The place is beside the project, so the move out is a plain rename within the same parent
  // folder, and the counter keeps several folders that are away at once apart.
  const std::string away = root_ + "-elsewhere/away-" + std::to_string(++counter_);
  // Back under a new name: the old one may be taken by then.
  const std::string to = fresh_name(parent_of(from), "back", "");
  // The records are worked out under the new name now, while the folder is still in the model;
  // after the move its entries are erased and could no longer be looked up.
  std::map<std::string, std::string> files;
  std::set<std::string> directories;
  std::set<std::string> links;
  for (const auto& [path, content] : files_) {
    if (starts_with_folder(path, from)) files[to + path.substr(from.size())] = content;
  }
  for (const std::string& folder : directories_) {
    if (starts_with_folder(folder, from)) directories.insert(to + folder.substr(from.size()));
  }
  for (const std::string& link : links_) {
    if (starts_with_folder(link, from)) links.insert(to + link.substr(from.size()));
  }
  if (rename((root_ + "/" + from).c_str(), away.c_str()) != 0) {
    ADD_FAILURE() << "cannot move " << from << " out: " << std::strerror(errno);
    return "nothing";
  }
  std::erase_if(files_, [&](const auto& entry) { return starts_with_folder(entry.first, from); });
  std::erase_if(directories_, [&](const std::string& folder) { return starts_with_folder(folder, from); });
  std::erase_if(links_, [&](const std::string& link) { return starts_with_folder(link, from); });
  // Both names are held, so edits that ask locked() neither reuse the old place nor take the new
  // one before the folder is back.
  repairs_.push_back({step_ + 1 + static_cast<int>(below(3)), "folder " + from + " moved back into the project as " + to,
                      {from, to}, [this, away, to, files, directories, links] {
                        // The parent may have been moved or deleted while the folder was away, so
                        // it is made again if needed.
                        make_directory(parent_of(to));
                        if (rename(away.c_str(), (root_ + "/" + to).c_str()) != 0) {
                          ADD_FAILURE() << "cannot move " << away << " back: " << std::strerror(errno);
                        }
                        files_.insert(files.begin(), files.end());
                        directories_.insert(directories.begin(), directories.end());
                        links_.insert(links.begin(), links.end());
                      }});
  return "move folder " + from + " out of the project to " + away;
}

// A page, a copied file or a data file replaced by a folder of the same name (holding a page), and back.
std::string SiteModel::replace_file_with_folder() {
  std::vector<std::string> candidates = files_matching("", ".epellum");
  for (const std::string& path : files_matching("static/", "")) candidates.push_back(path);
  for (const std::string& path : files_matching("data/", ".vkd")) candidates.push_back(path);
  if (candidates.empty()) return edit_page();
  const std::string path = pick(candidates);
  // Taken while the path is still a file; the undo later removes the whole folder and writes the
  // file back with its old content.
  std::function<void()> undo = snapshot(path);
  // The file has to go first. make_directory() accepts EEXIST, so a file still lying there would
  // pass for the folder, and only the write of the inner page would fail.
  remove(path);
  write(path + "/inner.epellum", page_text("page"));
  repairs_.push_back({step_ + 1 + static_cast<int>(below(3)), "folder " + path + " replaced by the file again", {path},
                      std::move(undo)});
  return "replace " + path + " by a folder holding a page";
}

std::string SiteModel::edit_link() {
  const std::string elsewhere = root_ + "-elsewhere";
  std::vector<std::string> links;
  for (const std::string& link : links_) {
    if (!locked(link)) links.push_back(link);
  }
  if (!links.empty() && chance(25)) {
    const std::string link = pick(links);
    remove(link);
    return "remove link " + link;
  }
  // Relative targets inside, so that the copy built for the comparison names its own files.
  const auto up = [](const std::string& path) {
    // One step up for each slash: "docs/deep/er/alias-9.epellum" gives "../../../", and a link in
    // the root gives nothing. Followed by a path relative to the root, this makes a target that
    // holds wherever the project is copied.
    std::string text;
    for (const char ch : path) {
      if (ch == '/') text += "../";
    }
    return text;
  };
  std::vector<std::string> pages = files_matching("", ".epellum");
  switch (below(7)) {
    case 0: {
      if (pages.empty()) return edit_page();
      const std::string target = pick(pages);
      // In about three cases out of ten an existing link is pointed elsewhere instead of a new one
      // being made, so the path stays and only what it leads to changes.
      const std::string link = !links.empty() && chance(30) ? pick(links) : fresh_name(pick(kPageFolders), "alias", ".epellum");
      if (locked(link)) return edit_page();
      make_link(link, up(link) + target);
      return "link " + link + " to the page " + target;
    }
    case 1: {
      const std::vector<std::string> data = files_matching("data/", ".vkd");
      // The link is not recorded in files_, so it cannot be drawn as its own target.
      if (data.empty() || locked("data/linked.vkd")) return edit_page();
      const std::string target = pick(data);
      make_link("data/linked.vkd", up(std::string("data/linked.vkd")) + target);
      return "link data/linked.vkd to " + target;
    }
    case 2: {
      // The target is a folder of pages, seen a second time through a copied folder. A change to
      // one of those pages therefore also changes what is copied.
      std::vector<std::string> folders = directories_below("docs");
      if (directories_.count("pages") && !locked("pages")) folders.push_back("pages");
      if (folders.empty() || locked("static")) return edit_page();
      const std::string link = fresh_name("static", "folder-link", "");
      const std::string target = pick(folders);
      make_link(link, up(link) + target);
      return "link the copied " + link + " to the folder " + target;
    }
    case 3: {
      const std::string link = fresh_name(pick(kPageFolders), "far", ".epellum");
      make_link(link, elsewhere + "/shared.epellum");
      return "link " + link + " to the page outside the project";
    }
    case 4: {
      if (locked("static")) return edit_page();
      const std::string outer = elsewhere + "/assets";
      // The outside folder is shared by all links of this kind, so it usually exists after the
      // first time. The file added on each call then also appears behind the links made earlier.
      if (mkdir(outer.c_str(), 0777) != 0 && errno != EEXIST) ADD_FAILURE() << "cannot create " << outer;
      write_bytes(outer + "/outer-" + std::to_string(++counter_) + ".txt", copied_text("x.txt"), O_TRUNC);
      const std::string link = fresh_name("static", "outer", "");
      make_link(link, outer);
      return "link the copied " + link + " to a folder outside the project (and add a file there)";
    }
    case 5: {
      // A loop: two links naming each other, or a link to its own folder inside a copied one.
      if (chance(50)) {
        const std::string folder = pick(kPageFolders);
        const std::string a = fresh_name(folder, "loop", ".epellum");
        const std::string b = fresh_name(folder, "loop", ".epellum");
        // The targets are bare names, as both links lie in the same folder. Without a slash
        // rfind() gives npos, and npos + 1 is 0, so a link in the root uses its whole name.
        make_link(a, b.substr(b.rfind('/') + 1));
        make_link(b, a.substr(a.rfind('/') + 1));
        return "link " + a + " and " + b + " to each other";
      }
      if (locked("static")) return edit_page();
      const std::string link = fresh_name("static", "self", "");
      // The link leads to the folder that holds it, so a walk that follows links without a check
      // would go down through it again and again.
      make_link(link, ".");
      return "link " + link + " to its own folder";
    }
    default: {
      const std::string link = fresh_name(pick(kPageFolders), "dangling", ".epellum");
      // fresh_name() has just raised the counter, so the link "dangling-31.epellum" points to
      // "missing-31.epellum" beside it, a name that no edit creates.
      make_link(link, "missing-" + std::to_string(counter_) + ".epellum");
      return "link " + link + " to nothing";
    }
  }
}

// chmod 000 on a page, a data file, a layout or a folder, given back a few edits later.
std::string SiteModel::take_permissions() {
  std::vector<std::string> candidates = files_matching("", ".epellum");
  for (const std::string& path : files_matching("data/", ".vkd")) candidates.push_back(path);
  for (const std::string& path : files_matching("layouts/", ".layout")) candidates.push_back(path);
  for (const std::string& folder : directories_below("")) candidates.push_back(folder);
  if (candidates.empty()) return edit_page();
  const std::string path = pick(candidates);
  const std::string full = root_ + "/" + path;
  struct stat status {};
  if (lstat(full.c_str(), &status) != 0) return edit_page();
  chmod(full.c_str(), 0);
  // Keeps the permission bits with the set-id and sticky bits and drops the file type. They come
  // from the status read before the chmod, so the repair gives back exactly the old mode.
  const mode_t mode = status.st_mode & 07777;
  repairs_.push_back({step_ + 1 + static_cast<int>(below(3)), "permissions of " + path + " given back", {path},
                      [full, mode] { chmod(full.c_str(), mode); }});
  return "chmod 000 " + path;
}

std::string SiteModel::delete_config() {
  if (locked("config.vkd")) return edit_page();
  // The repair writes the old text again. The fields behind config_text() are not touched, so they
  // still match that text; "static" and "robots.txt" are held as well so that what it may name is
  // still there.
  std::function<void()> undo = snapshot("config.vkd");
  remove("config.vkd");
  repairs_.push_back({step_ + 1 + static_cast<int>(below(3)), "configuration written again",
                      {"config.vkd", "static", "robots.txt"}, std::move(undo)});
  return "delete the configuration";
}

// A fault the server's watcher is told to meet, then edits while it meets it.
std::string SiteModel::inject_fault() {
  const bool overflow = chance(50);
  // EMFILE comes with a new folder with a folder in it, listed by the watcher while it "has no descriptors".
  const std::string folder = fresh_name(pick(std::vector<std::string>{"docs", "pages", "notes"}), "fresh", "");
  // Only the EMFILE case makes the new folder, so only it has to mind locks. The name is drawn in
  // both cases.
  if (!overflow && (locked(folder) || locked(parent_of(folder)))) return edit_page();
  {
    // Lines are appended with a running number, such as "overflow 3", so two equal faults can be
    // told apart. The block closes the stream, which puts the line into the file before the edits
    // below begin.
    std::ofstream out(faults_file_, std::ios::app);
    out << (overflow ? "overflow " : "emfile ") << ++faults_ << "\n";
  }
  std::string description = overflow ? "inject a queue overflow, then:" : "inject EMFILE, then:";
  if (!overflow) {
    const std::string page = folder + "/deeper/p.epellum";
    write(page, page_text("page"));
    // A short pause between creating the page and changing it, to give the watcher time to meet
    // the new folders first. The second write then changes only a file two folders down, and that
    // change must not be lost.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const std::string text = files_.at(page) + "\nmore text " + std::to_string(++counter_) + "\n";
    write_bytes(root_ + "/" + page, text, O_TRUNC);
    files_[page] = text;
    description += " create " + page + " and append to it";
  }
  // One to three more page edits follow directly, so that real changes happen around the fault.
  // Each goes through edit_page() and keeps the model up to date as usual.
  for (std::uint64_t i = 0, n = 1 + below(3); i < n; ++i) description += " | " + edit_page();
  return description;
}

}  // namespace tarnel::serve_test
