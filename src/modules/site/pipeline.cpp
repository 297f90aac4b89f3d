/*
 * Turns a project directory into a site held in memory, or into the failure that stopped it.
 * build_site loads the configuration, the iteration listings, the list of content files and the
 * data files, then renders each page once as a check. Pages read for a listing wait in a
 * ListedPages record, from which read_page takes them when the walk reaches the same path, so they
 * are not parsed twice. Failures before the page loop end the build; those of single pages can be
 * collected instead.
 */
#include "tarnel/site/pipeline.h"

#include "pellum/content.h"
#include "tarnel/base/file.h"
#include "tarnel/base/path.h"
#include "tarnel/base/text.h"
#include "tarnel/base/utf8.h"
#include "tarnel/fs/fs.h"
#include "vkd/vkd.h"

namespace tarnel::site {
namespace {

constexpr vkd::VkdFieldSpec kDataFileFields[] = {
    {"items", vkd::VkdShape::StringMapList, true},
};

// Whether a directory entry of the given type is a regular file, following a link only where the entry
// is one: the entry types come with the directory listing, so most entries need no status call.
bool is_regular_file(const std::string& path, fs::EntryType type) {
  switch (type) {
    case fs::EntryType::File: return true;
    case fs::EntryType::Directory:
    case fs::EntryType::Other: return false;
    case fs::EntryType::Symlink:
    case fs::EntryType::Unknown: return fs::is_file(path);
  }
  return false;
}

// The extension is compared without its dot, and a path that has none never matches.
bool has_extension(std::string_view path, std::string_view wanted) {
  const auto found = extension(path);
  return found && *found == wanted;
}

// Collects the regular files with the extension `wanted` below `root`, in walk order.
BuildResult<std::vector<std::string>> walk_for(std::string_view root, std::string_view wanted) {
  std::vector<std::string> found;
  fs::Walker walker = fs::walk(root);
  while (auto item = walker.next()) {
    // An error in the walk discards what was found so far and is reported against the root, not
    // against the entry that caused it.
    if (!*item) return fail_at(std::string(root), TarnelError::walk(item->error().display()));
    fs::WalkEntry& entry = item->value();
    if (has_extension(entry.path, wanted) && is_regular_file(entry.path, entry.type)) {
      found.push_back(std::move(entry.path));
    }
  }
  return found;
}

// Reads the direct entries of one directory, without descending. Each page goes both into the
// returned list and into `listed`, where read_page looks for it later.
BuildResult<std::vector<PageView>> list_pages(std::string_view project_dir, const ProjectConfig& config,
                                              const std::string& directory, ListedPages& listed,
                                              std::string& buffer) {
  auto entries = fs::list_directory(directory);
  if (!entries) return fail_at(directory, TarnelError::io(std::move(entries).error()));
  std::vector<PageView> pages;
  for (const fs::DirectoryEntry& entry : *entries) {
    std::string file = join_path(directory, entry.name);
    const auto ext = extension(file);
    // This comes before the type check, so an entry without an extension ends the listing even
    // when it is a subdirectory, such as "blog/drafts".
    if (!ext) {
      return fail_at(file, TarnelError::message(
                               fill("Could not get \"OsStr\" for path \"{}\"!", {utf8::to_valid(file)})));
    }
    if (!utf8::is_valid(*ext)) {
      return fail_at(file, TarnelError::message(
                               fill("Could not get extension for path \"{}\"!", {utf8::to_valid(file)})));
    }
    if (*ext != "epellum" || !is_regular_file(file, entry.type)) continue;
    auto record = pellum::read_content_file(project_dir, config.dist_dir, file, buffer);
    if (!record) return fail_at(file, std::move(record).error());
    // Taken out first, because the next line gives the whole record away.
    std::string output_dir = std::move(record->output_dir);
    PageView view = make_page_view(std::move(*record));
    pages.push_back(view);
    // The key is the path as joined here. When a directory is listed twice, the later reading
    // replaces the earlier one.
    listed.insert_or_assign(std::move(file), ListedPage{std::move(view), std::move(output_dir)});
  }
  return pages;
}

// The page's view and output directory: from the listings when the page was read for one already.
// Each path comes once in the walk, so a listed page is taken out of the listings' record.
BuildResult<ListedPage> read_page(std::string_view project_dir, const ProjectConfig& config,
                                  const std::string& file, ListedPages& listed, std::string& buffer) {
  // The match is by exact spelling; a path the listings spelled differently is not found, and its
  // file is read again below.
  if (auto found = listed.find(file); found != listed.end()) {
    ListedPage page = std::move(found->second);
    listed.erase(found);
    return page;
  }
  auto record = pellum::read_content_file(project_dir, config.dist_dir, file, buffer);
  if (!record) return fail_at(file, std::move(record).error());
  std::string output_dir = std::move(record->output_dir);
  return ListedPage{make_page_view(std::move(*record)), std::move(output_dir)};
}

}  // namespace

// `config.iter_content` must be set, since it is dereferenced unchecked; build_site calls this
// only when it is.
BuildResult<IterContentMap> collect_iter_content(std::string_view project_dir, const ProjectConfig& config,
                                                 ListedPages& listed) {
  IterContentMap listings;
  std::string buffer;
  for (const std::string& name : *config.iter_content) {
    const std::string directory = join_path(project_dir, name);
    // A name that is not a directory is passed over without a failure and gets no key in the
    // result.
    if (!fs::is_directory(directory)) continue;
    auto pages = list_pages(project_dir, config, directory, listed, buffer);
    if (!pages) return pages.take_failure();
    listings.insert_or_assign(name, std::move(*pages));
  }
  return listings;
}

BuildResult<std::vector<std::string>> find_content_files(std::string_view project_dir) {
  return walk_for(project_dir, "epellum");
}

// A project without a "data" directory gives an empty optional, which is a success; a directory in
// which the walk finds no "vkd" file is a failure.
BuildResult<std::optional<DataMap>> read_data_files(std::string_view project_dir) {
  const std::string data_dir = join_path(project_dir, "data");
  if (!fs::path_exists(data_dir)) return std::optional<DataMap>();
  auto files = walk_for(data_dir, "vkd");
  if (!files) return files.take_failure();
  if (files->empty()) return fail_at(data_dir, TarnelError::message("The \"data\" directory cannot be empty."));

  DataMap data;
  for (const std::string& file : *files) {
    auto text = read_text_file(file);
    if (!text) return fail_at(file, TarnelError::io(std::move(text).error()));
    auto record = vkd::read_vkd_record(*text, kDataFileFields);
    if (!record) return fail_at(file, TarnelError::vkd(std::move(record).error()));
    const auto stem = file_stem(file);
    if (!stem || !utf8::is_valid(*stem)) return fail_at(file, TarnelError::message("Could not parse OS string."));
    // The key is the file name alone, so "data/a/team.vkd" and "data/b/team.vkd" both become
    // "team" and the later one in the walk replaces the other. The index 0 is the place of "items"
    // in kDataFileFields and has to follow any reordering there.
    data.insert_or_assign(std::string(*stem), DataFile{*record->take<vkd::VkdStringMapList>(0)});
  }
  return std::optional<DataMap>(std::move(data));
}

// With a null `page_failures` the first page that fails ends the build. Otherwise its failure is
// appended there and the loop goes on: of ten content files with two failing, the returned site
// holds eight pages and the list gains two entries. A caller that passes a list must therefore
// look at it, as the result itself is a success.
BuildResult<std::unique_ptr<BuiltSite>> build_site(std::string_view project_dir,
                                                   std::vector<BuildFailure>* page_failures) {
  // The order of these steps is the order in which users see failures: configuration, listings, the
  // content walk, data files, then page by page.
  auto config = read_project_config(project_dir);
  if (!config) return fail_at(join_path(project_dir, "config.vkd"), std::move(config).error());

  ListedPages listed;
  std::optional<IterContentMap> iter_content;
  if (config->iter_content) {
    auto listings = collect_iter_content(project_dir, *config, listed);
    if (!listings) return listings.take_failure();
    iter_content = std::move(*listings);
  }

  auto content_files = find_content_files(project_dir);
  if (!content_files) return content_files.take_failure();

  auto data = read_data_files(project_dir);
  if (!data) return data.take_failure();

  auto site = std::make_unique<BuiltSite>(std::string(project_dir));
  // The site-wide values are made while `config` is still whole; the next line moves it into the
  // site, and from then on only `site->config_` may be used.
  site->site_ = make_site_values(*config, iter_content, *data);
  site->config_ = std::move(*config);
  site->pages_.reserve(content_files->size());
  std::string html;  // each page is rendered to check it; its text is made again when it is written
  std::string buffer;
  for (std::string& file : *content_files) {
    auto page = read_page(project_dir, site->config_, file, listed, buffer);
    if (!page) {
      if (!page_failures) return page.take_failure();
      page_failures->push_back(std::move(page).error());
      continue;
    }
    // The layout stays owned by the site's own cache, so the pointer kept in each page is good for
    // as long as the site lives.
    auto layout = site->layouts_.get(layout_name(page->view));
    if (layout) {
      html.clear();
      if (auto rendered = render_page(**layout, page->view, site->site_, html); !rendered) {
        // A rendering failure takes the place of the layout, so that a layout that did not load
        // and a page that did not render are handled by the same branch below.
        layout = rendered.take_failure();
      }
    }
    if (!layout) {
      if (!page_failures) return layout.take_failure();
      page_failures->push_back(std::move(layout).error());
      continue;
    }
    // Reached only by pages that rendered, so they keep the walk's order with the failed ones left
    // out. The path is moved out of `content_files` here, after its last use.
    site->pages_.push_back({std::move(page->view), *layout, std::move(file), std::move(page->output_dir)});
  }
  return site;
}

}  // namespace tarnel::site
