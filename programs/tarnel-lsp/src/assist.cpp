/*
 * Answers an editor's requests about a project's files: completions, hover texts, definitions,
 * references and outlines, chosen by the file's extension. A request arrives as the file's text
 * and a byte offset. The small scanners find the tag, word or address at that offset, and the
 * result is looked up in the built site, the data files or the folders on disk. For a path in a
 * layout, the names in scope are gathered first, then the roots it needs are made, then its steps
 * are followed from them. Positions that make no sense and projects without a built site lead to
 * empty results rather than errors.
 */
#include "tarnel/lsp/assist.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <set>
#include <span>
#include <system_error>

#include "tarnel/content/content.h"
#include "tarnel/file.h"
#include "tarnel/json/value.h"
#include "tarnel/site/diagnostics.h"
#include "tarnel/path.h"
#include "tarnel/site/layouts.h"
#include "tarnel/site/records.h"
#include "vkd/vkd.h"

namespace tarnel::lsp {
namespace {

namespace stdfs = std::filesystem;

// The dot belongs to the set, so a whole path such as "page.data.title" is one word, and "@" lets
// "@index" be one. Bytes from 0x80 up count too, which keeps names with multi-byte UTF-8
// characters in one piece.
bool is_path_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '@' || c == '-' || (static_cast<unsigned char>(c) >= 0x80);
}

// Cuts at each dot and keeps empty parts: "page.data." gives "page", "data" and "". Even an empty
// path gives one empty step, so callers may take front() of the result without a check.
std::vector<std::string> split_steps(std::string_view path) {
  std::vector<std::string> steps;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = path.find('.', start);
    steps.emplace_back(path.substr(start, dot == std::string_view::npos ? path.npos : dot - start));
    if (dot == std::string_view::npos) return steps;
    start = dot + 1;
  }
}

// The files below `directory` with the extension `extension` ("layout"), as paths relative to it.
std::vector<std::string> files_below(const std::string& directory, std::string_view extension) {
  std::vector<std::string> found;
  std::error_code error;
  // A directory that is missing or can't be opened sets `error`, the loop below does not run, and
  // the result is empty.
  stdfs::recursive_directory_iterator it(directory, error), end;
  // A failed step ends the walk, and what was found until then is still returned.
  for (; !error && it != end; it.increment(error)) {
    // Kept apart from `error`, so that an entry whose kind can't be told is skipped without ending
    // the walk.
    std::error_code kind_error;
    if (!it->is_regular_file(kind_error)) continue;
    const std::string relative = it->path().lexically_relative(directory).generic_string();
    // The name has to be longer than the dot and the extension together, so a file called just
    // ".layout" at the top is no layout with an empty name. This check also keeps the index on the
    // next line from going below zero.
    if (relative.size() > extension.size() + 1 && relative.ends_with(extension) &&
        relative[relative.size() - extension.size() - 1] == '.') {
      found.push_back(relative.substr(0, relative.size() - extension.size() - 1));
    }
  }
  // Directory walks come in no fixed order; sorting keeps lists the same from one request to the
  // next, and makes the first match in definition() a settled one.
  std::sort(found.begin(), found.end());
  return found;
}

// The layout a layout file is ("blog/post"), if it is one of the project's.
std::optional<std::string> layout_of_file(const std::string& project_dir, const std::string& path) {
  // The closing slash matters: without it a sibling folder such as "layouts-old" would pass the
  // prefix test. For the project "p", "p/layouts/blog/post.layout" loses "p/layouts/" in front and
  // ".layout" behind, which leaves "blog/post".
  const std::string directory = join_path(project_dir, "layouts") + "/";
  if (!path.starts_with(directory) || !path.ends_with(".layout")) return std::nullopt;
  return path.substr(directory.size(), path.size() - directory.size() - std::string_view(".layout").size());
}

// Empty both for a page without data and for one that names no layout. The result is a view, so
// the page has to outlive it.
std::string_view layout_name_of(const site::PageView& view) {
  const json::Value* data = view.find("data");
  const json::Value* layout = data ? data->find("layout") : nullptr;
  return layout ? layout->as_string() : std::string_view();
}

json::Value strings(const std::optional<std::vector<std::string>>& list) {
  // An absent list becomes null and an empty one an empty array, so a layout's author can tell the
  // two apart in a hover.
  if (!list) return nullptr;
  std::vector<json::Value> elements(list->begin(), list->end());
  return json::Value::array(std::move(elements));
}

// The data files as layouts see them: each file's stem → {items}.
json::Value data_value(const std::string& project_dir) {
  const std::string directory = join_path(project_dir, "data");
  std::vector<json::Member> members;
  for (const std::string& relative : files_below(directory, "vkd")) {
    const auto text = read_text_file(join_path(directory, relative + ".vkd"));
    std::vector<json::Value> items;
    // A file that can't be read or parsed still gets its entry, with no items, so its name goes on
    // being offered while someone is in the middle of editing it.
    if (text) {
      if (auto record = vkd::read_vkd_record(*text, site::kDataFileFields)) {
        const auto list = record->take<vkd::VkdStringMapList>(0);
        for (const TextMap& item : list.value_or(vkd::VkdStringMapList())) items.push_back(json::Value::object_of_strings(item));
      }
    }
    // Only the last part of the path names the file: "blog/authors" is reached as data.authors.
    // definition() compares stems in the same way, and the two have to stay in step.
    const std::size_t slash = relative.rfind('/');
    std::vector<json::Member> file;
    file.emplace_back("items", json::Value::array(std::move(items)));
    members.emplace_back(slash == std::string::npos ? relative : relative.substr(slash + 1),
                         json::Value::object(std::move(file)));
  }
  return json::Value::object(std::move(members));
}

// The context a layout is rendered against, with the pages using it (or one of them) as `page`.
struct Roots {
  // These point into the project's built site, while `site` and `data` below are made for the
  // request and owned here. Pointers that values_at() returns are therefore good only while both
  // this struct and the site live.
  std::vector<const site::PageView*> pages;  // the pages using the layout
  json::Value site;
  json::Value data;
};

// Only the roots in `needed` ("page", "site", "data") are made: at 100,000 pages the listings alone took
// most of a completion's time.
Roots roots_for(const ProjectFacts& project, const std::string& layout_file, const std::set<std::string>& needed) {
  Roots roots;
  // Done before the check for a site, since data files are read from disk: their fields can be
  // completed even when there is no built site.
  if (needed.contains("data")) roots.data = data_value(project.project_dir);
  if (!project.site) return roots;
  const site::ProjectConfig& config = project.site->config();
  // Nothing if the file lies outside the project's layouts; no page can then stand for `page`, and
  // that list stays empty.
  const auto layout = layout_of_file(project.project_dir, layout_file);
  if (needed.contains("page") && layout) {
    const auto& pages = project.site->pages();
    // The index spares a pass over all pages. Its numbers are positions in pages(), so it has to
    // have been made from this same site.
    if (project.by_layout) {
      if (const auto found = project.by_layout->find(*layout); found != project.by_layout->end()) {
        for (const std::size_t index : found->second) {
          // The cap bounds the work for a layout that very many pages share; fields that occur
          // only in pages beyond it are not seen.
          if (roots.pages.size() == kMostSampledPages) break;
          roots.pages.push_back(&pages[index].view);
        }
      }
    } else {
      for (const site::PageInput& page : pages) {
        if (roots.pages.size() == kMostSampledPages) break;
        // The fallback without an index. It takes the same pages in the same order as
        // index_pages_by_layout() would list them, and a view that is no object is passed over in
        // both.
        if (page.view.is_object() && layout_name_of(page.view) == *layout) roots.pages.push_back(&page.view);
      }
    }
  }
  if (!needed.contains("site")) return roots;
  json::Value user_config = config.user_config ? json::Value::object_of_strings(*config.user_config) : nullptr;
  // Members set in place: GCC 12 warns falsely about growing a vector of them here.
  std::vector<json::Member> config_members(4);
  config_members[0] = {"dist_dir", config.dist_dir};
  config_members[1] = {"copy_files", strings(config.copy_files)};
  config_members[2] = {"iter_content", strings(config.iter_content)};
  config_members[3] = {"user_config", std::move(user_config)};
  json::Value config_value = json::Value::object(std::move(config_members));
  // Stays null when the configuration has no iter_content, as opposed to an object without folders
  // when the list is there but empty.
  json::Value listings = nullptr;
  if (config.iter_content) {
    std::vector<json::Member> folders;
    // Each entry costs a pass over all pages, which is why `site` is made only when a path needs
    // it.
    for (const std::string& entry : *config.iter_content) {
      const std::string directory = join_path(project.project_dir, entry);
      std::vector<json::Value> views;
      for (const site::PageInput& page : project.site->pages()) {
        // Only pages directly in the folder are listed: with the entry "blog", "blog/a.epellum" is
        // in and "blog/2020/b.epellum" is not.
        if (page.view.is_object() && parent_path(page.source) == directory) views.push_back(page.view);
      }
      folders.emplace_back(entry, json::Value::array(std::move(views)));
    }
    listings = json::Value::object(std::move(folders));
  }
  std::vector<json::Member> site_members(2);
  site_members[0] = {"config", std::move(config_value)};
  site_members[1] = {"iter_content", std::move(listings)};
  roots.site = json::Value::object(std::move(site_members));
  return roots;
}

// The names `for NAME in PATH` and `with PATH as NAME` give before `offset`, with their paths (a loop's
// ending in "*": each element).
std::vector<std::pair<std::string, std::string>> names_in_scope(std::string_view text, std::size_t offset) {
  // The list is in the order of the text, so the readers that resolve a name search it from the
  // back to find the latest one.
  std::vector<std::pair<std::string, std::string>> names;
  std::size_t at = 0;
  // It is the tag's start that has to lie before `offset`; a tag around the cursor counts as well,
  // provided it is closed.
  while ((at = text.find("{{", at)) != std::string_view::npos && at < offset) {
    const std::size_t close = text.find("}}", at);
    // A tag still being typed may have no end; nothing after it can be read reliably, so the scan
    // stops.
    if (close == std::string_view::npos) break;
    std::string_view tag = text.substr(at + 2, close - at - 2);
    at = close + 2;
    std::vector<std::string_view> words;
    // Spaces, tabs and dashes are skipped in front of a word, so the dash of "{{- for" is dropped,
    // while one inside a word, as in "my-post", stays.
    for (std::size_t i = 0; i < tag.size();) {
      while (i < tag.size() && (tag[i] == ' ' || tag[i] == '-' || tag[i] == '\t')) ++i;
      const std::size_t start = i;
      while (i < tag.size() && tag[i] != ' ' && tag[i] != '\t') ++i;
      if (i > start) words.push_back(tag.substr(start, i - start));
    }
    // "for post in site.iter_content.blog" gives the pair "post" and "site.iter_content.blog.*".
    // The "*" is a step that values_at() understands, and its presence at the end also tells
    // complete_layout() that a loop is in scope.
    if (words.size() >= 4 && words[0] == "for" && words[2] == "in") {
      names.emplace_back(std::string(words[1]), std::string(words[3]) + ".*");
    } else if (words.size() >= 4 && words[0] == "with" && words[2] == "as") {
      // The order is the reverse of a loop's: "with page.data as d" has the path second and the
      // name fourth, and gives "d" and "page.data".
      names.emplace_back(std::string(words[3]), std::string(words[1]));
    }
  }
  return names;
}

// The roots a path starts from, through the names in scope.
void roots_of(const std::vector<std::pair<std::string, std::string>>& names, const std::string& first,
              std::set<std::string>& roots, int depth = 0) {
  // The three roots are tested before the names in scope, so a loop variable called "page" does
  // not hide the root. values_at() follows the same order; if the two differed, a path could be
  // followed from a root that was never made.
  if (first == "page" || first == "site" || first == "data") {
    roots.insert(first);
    return;
  }
  // Names can refer to themselves, as in "with a as a", or to each other in a ring. The limit ends
  // such a chain with no root found. values_at() has the same limit.
  if (depth >= 8) return;
  // From the back, so the latest binding of a spelling decides. With "post" bound to
  // "site.iter_content.blog.*", the next call gets "site" and records it.
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (it->first != first) continue;
    roots_of(names, split_steps(it->second).front(), roots, depth + 1);
    return;
  }
}

// The values at `steps` from the roots: every page using the layout for `page` unless `one_page`. They
// point into the roots and the site, which outlive them.
std::vector<const json::Value*> values_at(const Roots& roots, const std::vector<std::pair<std::string, std::string>>& names,
                                          std::vector<std::string> steps, bool one_page, int depth = 0) {
  std::vector<const json::Value*> values;
  if (steps.empty()) return values;
  // The first step chooses the starting values and is then removed; the loop further down sees
  // only the steps after it.
  const std::string root = steps.front();
  steps.erase(steps.begin());
  if (root == "page") {
    values.reserve(one_page ? 1 : roots.pages.size());
    for (const site::PageView* page : roots.pages) {
      values.push_back(page);
      if (one_page) break;
    }
  } else if (root == "site") {
    // A root that roots_of() did not report is still an empty value here, so the roots have to be
    // made from the same names and the same first step as this call.
    values.push_back(&roots.site);
  } else if (root == "data") {
    values.push_back(&roots.data);
  } else if (depth < 8) {
    // The innermost name of that spelling.
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
      if (it->first != root) continue;
      // The name's own path is followed first, and the remaining steps go on from its values. For
      // "post.data" with "post" bound to "site.iter_content.blog.*", this yields every page of the
      // folder, and the loop below takes "data" of each.
      values = values_at(roots, names, split_steps(it->second), one_page, depth + 1);
      break;
    }
  }
  for (const std::string& step : steps) {
    // Each step turns the whole set of values into the next set. A value without such a member
    // simply drops out, and once the set is empty it stays so.
    std::vector<const json::Value*> next;
    next.reserve(values.size());
    for (const json::Value* value : values) {
      if (step == "*") {
        for (const json::Value& element : value->elements()) next.push_back(&element);
      } else if (const json::Value* member = value->find(step)) {
        next.push_back(member);
      } else if (std::size_t index = 0; value->is_array() && !step.empty()) {
        const auto [end, error] = std::from_chars(step.data(), step.data() + step.size(), index);
        // The whole step has to be a number: "0" is an index, "1a" is not, although from_chars
        // would read the 1.
        if (error != std::errc() || end != step.data() + step.size()) continue;
        if (const json::Value* element = value->at(index)) next.push_back(element);
      }
      // For a hover one value is enough, so the step ends at the first value that gives something.
      // After a "*" there may still be several elements, and the caller takes the front one.
      if (one_page && !next.empty()) break;
    }
    values = std::move(next);
  }
  return values;
}

// The tag around `offset` in a layout: the text from its opening brace up to `offset`, if `offset` is
// inside one on its line.
std::optional<std::string_view> tag_before(std::string_view text, std::size_t offset) {
  // `offset` must not exceed the text's size; complete(), hover() and definition() clamp it before
  // anything here is called.
  std::size_t line_start = offset;
  while (line_start > 0 && text[line_start - 1] != '\n' && text[line_start - 1] != '\r') --line_start;
  std::optional<std::size_t> open;
  for (std::size_t i = line_start; i < offset; ++i) {
    // A backslash before a brace makes it plain text, so both characters are stepped over and no
    // tag is opened.
    if (text[i] == '\\' && i + 1 < offset && text[i + 1] == '{') {
      ++i;
    } else if (text[i] == '{') {
      // Only the first brace is kept, so that the view begins with "{{" for a block and with a
      // single "{" for a value. complete_layout() tells them apart by that.
      if (!open) open = i;
    } else if (text[i] == '}') {
      open.reset();
    }
  }
  if (!open) return std::nullopt;
  return text.substr(*open, offset - *open);
}

// The path being written at `offset` (the characters of a path up to it), and where it starts.
std::pair<std::string_view, std::size_t> word_before(std::string_view text, std::size_t offset) {
  // The scan goes only backwards, so what follows the cursor does not count. At "{{ if page.ti"
  // the word is "page.ti", and the start returned is where its "p" stands.
  std::size_t start = offset;
  while (start > 0 && is_path_char(text[start - 1])) --start;
  return {text.substr(start, offset - start), start};
}

std::string_view word_around(std::string_view text, std::size_t offset) {
  // Adds the rest of the word after the cursor: with the cursor behind "ti" in "page.title", a
  // completion works with "page.ti" but a hover needs "page.title".
  auto [before, start] = word_before(text, offset);
  std::size_t end = offset;
  while (end < text.size() && is_path_char(text[end])) ++end;
  return text.substr(start, end - start);
}

std::string kind_text(const json::Value& value) { return json::kind_name(value.kind()); }

std::vector<CompletionItem> complete_layout(const ProjectFacts& project, const std::string& path,
                                            std::string_view text, std::size_t offset) {
  const auto tag = tag_before(text, offset);
  if (!tag) return {};
  const auto [word, start] = word_before(text, offset);
  // What stands in the tag before the word. `offset` less the tag's size is where the tag begins,
  // and a brace is no path character, so the word never starts before it and the second substr
  // stays in range. For "{{ if page.ti" this is "{{ if ", and `head` below becomes "if".
  const std::string_view before_word = text.substr(0, start).substr(offset - tag->size());
  std::vector<CompletionItem> items;
  const auto trimmed = [](std::string_view t) {
    while (!t.empty() && (t.front() == '{' || t.front() == '-' || t.front() == ' ')) t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    return t;
  };
  const std::string_view head = trimmed(before_word);
  const bool block = tag->starts_with("{{");
  if (block && head == "call") {
    for (const std::string& name : layout_names(project.project_dir)) items.push_back({name, ItemKind::File, "layout"});
    return items;
  }
  // After the bar comes a formatter and no path, so this has to be answered before any names are
  // offered.
  if (!before_word.empty() && trimmed(before_word).ends_with("|")) {
    items.push_back({"unescaped", ItemKind::Keyword, "formatter"});
    return items;
  }
  const auto names = names_in_scope(text, offset);
  // Without a dot the first step is still being written, so names are offered and no values are
  // needed; the costly roots are made only further down.
  if (word.find('.') == std::string_view::npos) {
    // Keywords can only open a block, so they are offered while nothing but the braces stands
    // before the word.
    if (block && head.empty()) {
      for (const char* keyword : {"if", "else", "endif", "for", "endfor", "with", "endwith", "call"}) {
        items.push_back({keyword, ItemKind::Keyword, "block"});
      }
    }
    for (const char* root : {"page", "site", "data"}) items.push_back({root, ItemKind::Variable, "context"});
    std::set<std::string> seen;
    for (const auto& [name, bound] : names) {
      if (seen.insert(name).second) items.push_back({name, ItemKind::Variable, bound});
    }
    // The ending ".*" marks a name that came from a "for"; names from a "with" alone don't bring
    // in the loop's own words.
    if (std::any_of(names.begin(), names.end(), [](const auto& n) { return n.second.ends_with(".*"); })) {
      for (const char* loop : {"@index", "@first", "@last"}) items.push_back({loop, ItemKind::Keyword, "loop"});
    }
    return items;
  }
  // "page.data.ti" becomes "page", "data", "ti"; the unfinished "ti" is dropped and the members of
  // page.data are offered. The word has a dot here, so at least one step is left for front(). The
  // editor is handed all members, not just those beginning with "ti".
  std::vector<std::string> steps = split_steps(word);
  steps.pop_back();  // the part being written
  std::set<std::string> needed;
  roots_of(names, steps.front(), needed);
  // Has to live until the loop below is done, because the values it goes through point into it.
  const Roots roots = roots_for(project, path, needed);
  std::set<std::string> seen;
  // Most pages have the fields of the one before: their keys are compared, not looked up one by one.
  std::span<const json::Member> previous;
  const auto same_keys = [](std::span<const json::Member> a, std::span<const json::Member> b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) { return x.first == y.first; });
  };
  // All sampled pages are asked, not one, so that a field only some of them have is offered too.
  for (const json::Value* value : values_at(roots, names, steps, false)) {
    const auto members = value->members();
    // Keys equal to the previous value's, in the same order, can add nothing to `seen`. The test
    // for an empty `previous` lets the first value with members through.
    if (!previous.empty() && same_keys(members, previous)) continue;
    previous = members;
    for (const json::Member& member : members) {
      // The kind shown is that of the first value with this field, even if other pages hold
      // something else there.
      if (seen.insert(member.first).second) items.push_back({member.first, ItemKind::Field, kind_text(member.second)});
    }
  }
  return items;
}

std::vector<CompletionItem> complete_page(const ProjectFacts& project, std::string_view text, std::size_t offset) {
  // In the front matter only: before the first separator.
  const std::size_t separator = text.find("(^-^)");
  if (separator != std::string_view::npos && offset > separator) return {};
  std::size_t line_start = offset;
  while (line_start > 0 && text[line_start - 1] != '\n' && text[line_start - 1] != '\r') --line_start;
  // Ends at the cursor, so the tests below ask only what has been opened and not yet closed before
  // it.
  std::string_view line = text.substr(line_start, offset - line_start);
  // Inside the value of "layout": the layout names.
  const std::size_t key = line.rfind("\"layout\"");
  if (key != std::string_view::npos) {
    // Skips the 8 characters of "layout" with both its quotes.
    std::string_view rest = line.substr(key + 8);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    if (rest.starts_with(">~<")) {
      rest.remove_prefix(3);
      while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
      // A quote that opened and has not closed before the cursor means that the name is being
      // written, as in "layout" >~< "bl.
      if (rest.starts_with("\"") && rest.find('"', 1) == std::string_view::npos) {
        std::vector<CompletionItem> items;
        for (const std::string& name : layout_names(project.project_dir)) items.push_back({name, ItemKind::File, "layout"});
        return items;
      }
    }
  }
  // At a key: the fields of a front matter.
  const std::size_t quotes = static_cast<std::size_t>(std::count(line.begin(), line.end(), '"'));
  // An odd number of quotes before the cursor means that a string is open there.
  if (quotes % 2 == 1 && line.find(">~<", line.rfind('"') == std::string_view::npos ? 0 : line.rfind('"')) == std::string_view::npos) {
    std::vector<CompletionItem> items;
    for (const char* field : {"title", "layout", "description", "user_config"}) items.push_back({field, ItemKind::Field, "front matter"});
    return items;
  }
  return {};
}

// The entries directly in the project directory: folders for iter_content, anything for copy_files.
std::vector<CompletionItem> project_entries(const std::string& project_dir, bool folders_only) {
  std::vector<CompletionItem> items;
  std::error_code error;
  for (stdfs::directory_iterator it(project_dir, error), end; !error && it != end; it.increment(error)) {
    std::error_code kind_error;
    // An entry whose kind can't be read counts as no folder: it is left out for iter_content and
    // shown as a file for copy_files.
    const bool folder = it->is_directory(kind_error);
    if (folders_only && !folder) continue;
    const std::string name = it->path().filename().string();
    // These have their own part in a project, so they are offered neither as content folders nor
    // as files to copy.
    if (name == "layouts" || name == "data" || name == "config.vkd") continue;
    items.push_back({name, folder ? ItemKind::Module : ItemKind::File, folder ? "folder" : "file"});
  }
  std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.label < b.label; });
  return items;
}

std::vector<CompletionItem> complete_config(const ProjectFacts& project, std::string_view text, std::size_t offset) {
  const std::string_view before = text.substr(0, offset);
  // Inside the list of iter_content or copy_files, in a string: the entries of the project.
  for (const std::string_view key : {std::string_view("\"iter_content\""), std::string_view("\"copy_files\"")}) {
    const std::size_t at = before.rfind(key);
    if (at == std::string_view::npos) continue;
    std::string_view rest = before.substr(at + key.size());
    const std::size_t open = rest.find('[');
    // The bracket belongs to the key only if the ">~<" stands between the two; otherwise the key
    // has no list yet and the next key is tried.
    if (open == std::string_view::npos || rest.substr(0, open).find(">~<") == std::string_view::npos) continue;
    rest.remove_prefix(open + 1);
    // A "]" before the cursor means that the list is already closed and the cursor is past it.
    if (rest.find(']') != std::string_view::npos) continue;
    // After "iter_content" >~< ["bl the rest is "bl with one quote, an odd number, so a string is
    // open and the folders are offered. Between two entries the count is even, and the key test
    // below has its turn.
    if (std::count(rest.begin(), rest.end(), '"') % 2 == 1) return project_entries(project.project_dir, key == "\"iter_content\"");
  }
  std::size_t line_start = offset;
  while (line_start > 0 && text[line_start - 1] != '\n' && text[line_start - 1] != '\r') --line_start;
  const std::string_view line = text.substr(line_start, offset - line_start);
  const std::size_t quote = line.rfind('"');
  // A key is an open string with no ">~<" just before it. Only the last four characters before the
  // quote are searched, room for the sign and one space: in "dist_dir" >~< "d there are 15
  // characters before the last quote, the search starts at 11 and finds the sign, so no keys are
  // offered inside that value.
  if (quote != std::string_view::npos && std::count(line.begin(), line.end(), '"') % 2 == 1 &&
      line.substr(0, quote).find(">~<", line.substr(0, quote).size() > 3 ? line.substr(0, quote).size() - 4 : 0) == std::string_view::npos) {
    std::vector<CompletionItem> items;
    for (const char* key : {"dist_dir", "copy_files", "iter_content", "user_config"}) items.push_back({key, ItemKind::Field, "configuration"});
    return items;
  }
  return {};
}

// In a page's body, in the address of a link or an image: the pages' addresses and the copied files'.
std::vector<CompletionItem> complete_address(const ProjectFacts& project, std::string_view line) {
  const std::size_t link = line.rfind(">(%[");
  const std::size_t image = line.rfind(">($[");
  // npos is the largest value there is, so std::max alone would prefer a missing opener to a
  // present one; the two cases are sorted out first. Otherwise the later opener is the one around
  // the cursor.
  const std::size_t start = link == std::string_view::npos ? image : image == std::string_view::npos ? link : std::max(link, image);
  if (start == std::string_view::npos) return {};
  // The opener's own "[" is cut off with it, so the count below covers only the brackets after the
  // first.
  const std::string_view inside = line.substr(start + 4);
  // The address is the third bracket of a link, the second of an image.
  const auto opened = static_cast<std::size_t>(std::count(inside.begin(), inside.end(), '['));
  // In >(%[a][b][/bl the rest is a][b][/bl with two more openings, and nothing closes the last
  // one, so the cursor is in the address. The count is tested first because only then is there a
  // "[" for rfind to find.
  const bool at_address = (start == link ? opened == 2 : opened == 1) && inside.find(']') != std::string_view::npos &&
                          inside.substr(inside.rfind('[')).find(']') == std::string_view::npos;
  // The sign ")<" ends a link, so a cursor behind it is in plain text again.
  if (!at_address || inside.find(")<") != std::string_view::npos) return {};
  std::vector<CompletionItem> items;
  constexpr std::size_t kMostItems = 1000;
  if (project.site) {
    for (const site::PageInput& page : project.site->pages()) {
      const json::Value* url = page.view.find("url");
      const json::Value* data = page.view.find("data");
      const json::Value* title = data ? data->find("title") : nullptr;
      if (url && items.size() < kMostItems) items.push_back({std::string(url->as_string()), ItemKind::File, title ? std::string(title->as_string()) : "page"});
    }
    const auto& copied = project.site->config().copy_files;
    for (const std::string& entry : copied.value_or(std::vector<std::string>())) {
      const std::string source = join_path(project.project_dir, entry);
      // A copied entry keeps only its last name in the site: "assets/logo.png" is reached at
      // "/logo.png". address_targets() relies on the same rule.
      const std::string name = stdfs::path(entry).filename().string();
      std::error_code error;
      if (stdfs::is_regular_file(source, error)) {
        items.push_back({"/" + name, ItemKind::File, "copied file"});
        continue;
      }
      // An entry that does not exist arrives here as well; the walk then fails at once and adds
      // nothing.
      for (stdfs::recursive_directory_iterator it(source, error), end; !error && it != end && items.size() < kMostItems; it.increment(error)) {
        std::error_code kind_error;
        if (!it->is_regular_file(kind_error)) continue;
        items.push_back({"/" + name + "/" + it->path().lexically_relative(source).generic_string(), ItemKind::File, "copied file"});
      }
    }
  }
  return items;
}

// The address of the link or image around `offset` in a page's body, if `offset` is in one.
std::optional<std::string_view> address_at(std::string_view text, std::size_t offset) {
  const std::size_t separator = text.find("(^-^)");
  if (separator == std::string_view::npos || offset <= separator) return std::nullopt;
  std::size_t line_start = offset;
  while (line_start > 0 && text[line_start - 1] != '\n' && text[line_start - 1] != '\r') --line_start;
  // Goes on to the end of the line, unlike the completion, because here the complete address is
  // wanted and not the part before the cursor.
  std::size_t line_end = offset;
  while (line_end < text.size() && text[line_end] != '\n' && text[line_end] != '\r') ++line_end;
  const std::string_view line = text.substr(line_start, line_end - line_start);
  const std::size_t at = offset - line_start;
  // A line may hold several links, so each opener is tried until one has its address around the
  // cursor.
  for (std::size_t start = line.find(">("); start != std::string_view::npos; start = line.find(">(", start + 2)) {
    if (start + 3 >= line.size() || (line[start + 2] != '%' && line[start + 2] != '$')) continue;
    // The address is the last of the brackets: the third of a link, the second of an image.
    const std::size_t brackets = line[start + 2] == '%' ? 3 : 2;
    std::size_t cursor = start + 3;
    std::optional<std::string_view> address;
    std::size_t address_start = 0;
    for (std::size_t i = 0; i < brackets; ++i) {
      // The brackets have to follow one another directly. If one is missing or unclosed, `address`
      // stays empty and the search goes on with the next opener.
      if (cursor >= line.size() || line[cursor] != '[') break;
      const std::size_t close = line.find(']', cursor);
      if (close == std::string_view::npos) break;
      if (i + 1 == brackets) {
        address = line.substr(cursor + 1, close - cursor - 1);
        address_start = cursor + 1;
      }
      cursor = close + 1;
    }
    // Both ends count, so a cursor right behind the last character is still on the address. In
    // >(%[a][b][/x] the address starts at 10 and has 2 characters, and the columns 10 to 12 lead
    // to it.
    if (address && at >= address_start && at <= address_start + address->size()) return address;
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::optional<AddressTarget>> address_targets(const ProjectFacts& project,
                                                          const std::vector<std::string_view>& addresses) {
  // One result for each address, in the given order. It stays empty for an empty address, for one
  // that leads nowhere, and for all of them without a built site.
  std::vector<std::optional<AddressTarget>> targets(addresses.size());
  if (!project.site) return targets;
  // Each address as a page's "url" reads, the distinct ones sorted, so that one pass over the pages finds
  // them all: a page's warnings looked each of its links up in a pass of its own (at 100,000 pages, five
  // links took 18 ms of the start-up).
  std::vector<std::string> wanted(addresses.size());
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    if (addresses[i].empty()) continue;
    std::string& normal = wanted[i];
    // The query is dropped; without a "?" the substr takes the whole address.
    normal = addresses[i].substr(0, addresses[i].find('?'));
    // The order matters: "/blog/index.html?x=1" has lost its query and now becomes "/blog", and
    // "/blog/" becomes the same by the second ending.
    for (const std::string_view end : {std::string_view("/index.html"), std::string_view("/")}) {
      // Strictly longer, so that neither "/" nor "/index.html" is cut down to nothing; the line
      // after the loop turns the latter into "/".
      if (normal.size() > end.size() && normal.ends_with(end)) normal.resize(normal.size() - end.size());
    }
    if (normal == "/index.html") normal = "/";
  }
  // Views into `wanted`, whose strings must not change from here on.
  std::vector<std::string_view> distinct;
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    if (!addresses[i].empty()) distinct.push_back(wanted[i]);
  }
  // By length first: most pages' addresses differ in length from every one wanted, and are passed over
  // without a comparison of bytes.
  const auto before = [](std::string_view a, std::string_view b) {
    // The sort and every lower_bound have to use this same order, in which "/b" comes before
    // "/aa"; with another one the searches would miss addresses that are there.
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  };
  std::sort(distinct.begin(), distinct.end(), before);
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  // The first page at each address, as the pages come.
  std::vector<const site::PageInput*> pages_at(distinct.size(), nullptr);
  // Counts the addresses that have no page yet, so the pass can stop early once all are found.
  std::size_t left = distinct.size();
  for (const site::PageInput& page : project.site->pages()) {
    if (left == 0) break;
    const json::Value* url = page.view.find("url");
    if (!url) continue;
    const std::string_view text = url->as_string();
    const auto at = std::lower_bound(distinct.begin(), distinct.end(), text, before);
    // lower_bound gives the first address not before this one, which may be a different one, so
    // equality is still to be tested.
    if (at == distinct.end() || *at != text) continue;
    const site::PageInput*& first = pages_at[static_cast<std::size_t>(at - distinct.begin())];
    // If several pages have the same address, the first keeps it, and `left` goes down only once
    // for it.
    if (first == nullptr) {
      first = &page;
      --left;
    }
  }
  const auto& copied = project.site->config().copy_files;
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    if (addresses[i].empty()) continue;
    // Always finds its entry, since every address that is not empty was put into `distinct` above.
    const auto at = std::lower_bound(distinct.begin(), distinct.end(), std::string_view(wanted[i]), before);
    // A page goes before a copied file at the same address.
    if (const site::PageInput* page = pages_at[static_cast<std::size_t>(at - distinct.begin())]) {
      targets[i] = AddressTarget{page->source, page};
      continue;
    }
    for (const std::string& entry : copied.value_or(std::vector<std::string>())) {
      const std::string name = "/" + stdfs::path(entry).filename().string();
      // The slash keeps "/images/a.png" from matching an entry named "img" or "image"; only the
      // entry itself or something below it passes.
      if (wanted[i] != name && !wanted[i].starts_with(name + "/")) continue;
      // For the entry "assets/img" and the address "/img/a.png", "/img" is replaced by the entry's
      // full path, which gives "assets/img/a.png" in the project.
      std::string file = join_path(project.project_dir, entry) + wanted[i].substr(name.size());
      std::error_code error;
      if (stdfs::exists(file, error)) {
        // The null page is how hover() tells a copied file from a page.
        targets[i] = AddressTarget{std::move(file), nullptr};
        break;
      }
    }
  }
  return targets;
}

std::optional<AddressTarget> address_target(const ProjectFacts& project, std::string_view address) {
  // One address in means one result out, so front() is there even if nothing was found.
  return std::move(address_targets(project, {address}).front());
}

namespace {

}  // namespace

std::vector<std::string> layout_references(const ProjectFacts& project, const std::string& path, std::string_view text,
                                           std::size_t offset) {
  // In a layout file the question is about that layout itself, wherever the cursor stands. In a
  // page it is about the layout the page names, and only with the cursor on that name.
  std::optional<std::string> layout = layout_of_file(project.project_dir, path);
  if (path.ends_with(".epellum")) {
    const auto span = site::layout_name_span(text);
    // One byte on either side of the name counts as on it. The 1 is added to `offset` rather than
    // taken from the span's offset, which is unsigned and would wrap around at 0.
    if (span && offset + 1 >= span->offset && offset <= span->offset + span->length + 1) {
      layout = std::string(text.substr(span->offset, span->length));
    }
  }
  std::vector<std::string> pages;
  if (!layout || !project.site) return pages;
  if (project.by_layout) {
    if (const auto found = project.by_layout->find(*layout); found != project.by_layout->end()) {
      for (const std::size_t index : found->second) pages.push_back(project.site->pages()[index].source);
    }
    return pages;
  }
  for (const site::PageInput& page : project.site->pages()) {
    if (page.view.is_object() && layout_name_of(page.view) == *layout) pages.push_back(page.source);
  }
  return pages;
}

std::vector<DocumentSymbol> document_symbols(const std::string& path, std::string_view text) {
  // The numbers are the protocol's own symbol kinds and go to the editor as they are.
  constexpr int kKey = 20;
  constexpr int kString = 15;
  constexpr int kFunction = 12;
  std::vector<DocumentSymbol> symbols;
  // Key offsets count from the start of the piece handed in; `base` moves them to places in the
  // whole text.
  const auto keys_of = [&](std::string_view vkd, std::size_t base) {
    for (const site::VkdKey& key : site::top_level_keys(vkd)) {
      symbols.push_back({std::string(vkd.substr(key.key.offset, key.key.length)), kKey, base + key.key.offset, key.key.length});
    }
  };
  const auto lines_of = [&](std::string_view part, std::size_t base, const auto& each) {
    for (std::size_t start = 0; start < part.size();) {
      std::size_t end = start;
      while (end < part.size() && part[end] != '\n' && part[end] != '\r') ++end;
      each(part.substr(start, end - start), base + start);
      // Steps over one line end character. CR LF thus yields an additional empty line, which none
      // of the callbacks reacts to, and the offsets stay right.
      start = end + 1;
    }
  };
  if (path.ends_with(".vkd")) {
    keys_of(text, 0);
  } else if (path.ends_with(".epellum")) {
    const auto pieces = content::split_content(text);
    if (!pieces) return symbols;
    // The subtraction holds only because the pieces are views into `text`; pieces with a copy of
    // their own would give meaningless offsets.
    keys_of(pieces->front_matter, static_cast<std::size_t>(pieces->front_matter.data() - text.data()));
    if (!pieces->body) return symbols;
    lines_of(*pieces->body, static_cast<std::size_t>(pieces->body->data() - text.data()), [&](std::string_view line, std::size_t at) {
      if (!line.starts_with("<3")) return;
      std::size_t level = 0;
      while (line.substr(level * 2).starts_with("<3")) ++level;
      // Each leading "<3" becomes one "#": "<3<3 Title" has level 2, the four characters are cut,
      // and the name reads "## Title".
      std::string name(level, '#');
      name.append(line.substr(level * 2));
      symbols.push_back({std::move(name), kString, at, line.size()});
    });
  } else if (path.ends_with(".layout")) {
    // The block tags that open something: for, with, if, and call.
    lines_of(text, 0, [&](std::string_view line, std::size_t at) {
      // Tags are looked for line by line, so one that runs over a line end gives no symbol.
      for (std::size_t open = line.find("{{"); open != std::string_view::npos; open = line.find("{{", open + 2)) {
        const std::size_t close = line.find("}}", open);
        if (close == std::string_view::npos) break;
        std::string_view tag = line.substr(open + 2, close - open - 2);
        while (!tag.empty() && (tag.front() == '-' || tag.front() == ' ')) tag.remove_prefix(1);
        while (!tag.empty() && (tag.back() == '-' || tag.back() == ' ')) tag.remove_suffix(1);
        // The space after each word keeps longer words with the same beginning out, and tags such
        // as "endfor" don't begin with any of them.
        for (const std::string_view word : {"for ", "with ", "if ", "call "}) {
          // The name is the trimmed tag, but the span covers the braces as well; the 2 is for the
          // closing pair.
          if (tag.starts_with(word)) symbols.push_back({std::string(tag), kFunction, at + open, close + 2 - open});
        }
      }
    });
  }
  return symbols;
}

// Maps each layout name to positions in pages(), in rising order; pages without a layout gather
// under the empty name. The positions mean something only for this site, so a newly built site
// needs a new index.
PagesByLayout index_pages_by_layout(const site::BuiltSite& site) {
  PagesByLayout index;
  const auto& pages = site.pages();
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (pages[i].view.is_object()) index[std::string(layout_name_of(pages[i].view))].push_back(i);
  }
  return index;
}

std::vector<std::string> layout_names(const std::string& project_dir) {
  return files_below(join_path(project_dir, "layouts"), "layout");
}

std::vector<CompletionItem> complete(const ProjectFacts& project, const std::string& path, std::string_view text,
                                     std::size_t offset) {
  // An editor's offset may lie past the end of the text, and the scanners read the byte before it,
  // so it is clamped here once for all of them.
  offset = std::min(offset, text.size());
  if (path.ends_with(".layout")) return complete_layout(project, path, text, offset);
  if (path.ends_with(".epellum")) {
    const std::size_t separator = text.find("(^-^)");
    // Up to the separator a page is front matter, and without one all of it is; behind it only
    // addresses are completed.
    if (separator == std::string_view::npos || offset <= separator) return complete_page(project, text, offset);
    std::size_t line_start = offset;
    while (line_start > 0 && text[line_start - 1] != '\n' && text[line_start - 1] != '\r') --line_start;
    // The line is cut at the cursor, as complete_address() expects: it judges by which brackets
    // are still open.
    return complete_address(project, text.substr(line_start, offset - line_start));
  }
  // Compared as a full path, so a config.vkd in some other folder gets no completions.
  if (path == join_path(project.project_dir, "config.vkd")) return complete_config(project, text, offset);
  return {};
}

std::optional<std::string> hover(const ProjectFacts& project, const std::string& path, std::string_view text,
                                 std::size_t offset) {
  offset = std::min(offset, text.size());
  if (path.ends_with(".epellum")) {
    // On a link: the page it leads to.
    const auto address = address_at(text, offset);
    const auto target = address ? address_target(project, *address) : std::nullopt;
    if (!target) return std::nullopt;
    std::string shown;
    if (!target->page) {
      shown = "`";
      shown.append(*address);
      shown += "`: a copied file";
      return shown;
    }
    const json::Value* data = target->page->view.find("data");
    const json::Value* title = data ? data->find("title") : nullptr;
    shown = "**";
    shown.append(title ? title->as_string() : std::string_view("(no title)"));
    shown += "**, the page `";
    shown.append(*address);
    shown += '`';
    return shown;
  }
  if (!path.ends_with(".layout") || !tag_before(text, offset)) return std::nullopt;
  const std::string_view word = word_around(text, offset);
  // Words such as "@index" have a value only while a loop is being rendered, so there is nothing
  // to show for them.
  if (word.empty() || word.front() == '@') return std::nullopt;
  const auto names = names_in_scope(text, offset);
  std::set<std::string> needed;
  roots_of(names, split_steps(word).front(), needed);
  const Roots roots = roots_for(project, path, needed);
  // One sample page is enough to show a value, so the steps are followed for the first page using
  // the layout alone.
  const auto values = values_at(roots, names, split_steps(word), true);
  if (values.empty()) return std::nullopt;
  const json::Value& value = *values.front();
  // A string is shown as it reads, without quotes or escapes; anything else as JSON.
  std::string shown = value.is_string() ? std::string(value.as_string()) : value.to_json();
  constexpr std::size_t kMostShown = 500;
  if (shown.size() > kMostShown) {
    shown.resize(kMostShown);
    shown += "…";
  }
  std::string markdown = "`";
  markdown.append(word);
  markdown += '`';
  if (!roots.pages.empty() && word.starts_with("page")) {
    // The value came from the first sampled page, so naming that one tells the reader whose value
    // it is.
    const json::Value* url = roots.pages.front()->find("url");
    if (url) markdown += " for the page `" + std::string(url->as_string()) + "`";
  }
  markdown += "\n\n```\n" + shown + "\n```";
  return markdown;
}

std::optional<std::string> definition(const ProjectFacts& project, const std::string& path, std::string_view text,
                                      std::size_t offset) {
  offset = std::min(offset, text.size());
  const auto layout_file = [&](std::string_view name) -> std::optional<std::string> {
    // With the cursor after "call" but no name written yet, there is no file to go to.
    if (name.empty()) return std::nullopt;
    return site::layout_path(project.project_dir, name);
  };
  if (path.ends_with(".epellum")) {
    const auto span = site::layout_name_span(text);
    // The same reach as in layout_references(): the name and one byte on either side of it.
    if (span && offset + 1 >= span->offset && offset <= span->offset + span->length + 1) {
      return layout_file(text.substr(span->offset, span->length));
    }
    // From a link's address to the page or copied file it names.
    if (const auto address = address_at(text, offset)) {
      if (auto target = address_target(project, *address)) return target->file;
    }
    return std::nullopt;
  }
  if (!path.ends_with(".layout")) return std::nullopt;
  const auto tag = tag_before(text, offset);
  if (!tag) return std::nullopt;
  const std::string_view word = word_around(text, offset);
  const auto [before, start] = word_before(text, offset);
  // The text between the tag's opening and the word, trimmed below as in complete_layout(), so
  // that "{{- call post" leaves "call" here and "post" as the word.
  std::string_view head = text.substr(offset - tag->size(), start - (offset - tag->size()));
  while (!head.empty() && (head.front() == '{' || head.front() == '-' || head.front() == ' ')) head.remove_prefix(1);
  while (!head.empty() && head.back() == ' ') head.remove_suffix(1);
  if (head == "call") return layout_file(word);
  if (word.starts_with("data.")) {
    // The dot in the prefix guarantees a second step, even if it is empty, so steps[1] exists.
    const std::vector<std::string> steps = split_steps(word);
    const std::string directory = join_path(project.project_dir, "data");
    for (const std::string& relative : files_below(directory, "vkd")) {
      const std::size_t slash = relative.rfind('/');
      // If two folders hold a file of the same stem, the first path in sorted order is taken.
      if ((slash == std::string::npos ? relative : relative.substr(slash + 1)) == steps[1]) {
        return join_path(directory, relative + ".vkd");
      }
    }
  }
  return std::nullopt;
}

}  // namespace tarnel::lsp
