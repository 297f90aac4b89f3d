// The project view on the site model of the preview: the project as it is on disk, with the open
// buffers checked on their own in place of their files (a page's content read, a layout compiled, the
// configuration and data files decoded). Until the model reads an overlay of buffers itself, what a buffer changes beyond its
// own file (a page's render through its layout, the pages a layout buffer renders) is seen once saved.

#include "tarnel/lsp/project.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "tarnel/file.h"
#include "tarnel/fs/walk.h"
#include "tarnel/path.h"
#include "tarnel/site/layouts.h"
#include "tarnel/site/model.h"
#include "tarnel/site/page.h"
#include "tarnel/site/records.h"
#include "tarnel/templates/template.h"
#include "vkd/vkd.h"

namespace tarnel::lsp {
namespace {

bool ends_with(std::string_view text, std::string_view end) { return text.ends_with(end); }

// The layout name of a page view, if it has the shape of one.
std::optional<std::string> view_layout(const site::PageView& view) {
  const json::Value* data = view.find("data");
  const json::Value* layout = data ? data->find("layout") : nullptr;
  if (!layout || !layout->is_string()) return std::nullopt;
  return std::string(layout->as_string());
}

class ModelView final : public ProjectView {
 public:
  explicit ModelView(std::string project_dir)
      : project_dir_(std::move(project_dir)), model_(project_dir_, site::SiteModel::Mode::Preview) {}

  const std::string& project_dir() const override { return project_dir_; }
  const site::BuiltSite* site() const override { return refreshed_ ? &model_.site() : nullptr; }

  std::vector<ProjectFailure> failures(const Buffers& buffers, const site::ChangeSet& disk) override {
    // A keystroke changes a buffer, not the disk: the model stays as it is.
    if (!refreshed_) {
      model_.refresh(site::ChangeSet{true, true, {}, {}});
    } else if (disk.everything || disk.structure || !disk.files.empty() || !disk.entries.empty()) {
      model_.refresh(disk);
    }
    refreshed_ = true;
    std::vector<ProjectFailure> found = model_failures();
    // In the build's order: the configuration (whose failure is the only one), the pages (a page that
    // fails to read reaches no layout), the listed pages, the data files, the layouts.
    const std::string config = join_path(project_dir_, "config.vkd");
    if (const auto buffer = buffers.find(config); buffer != buffers.end() && differs(config, buffer->second)) {
      std::erase_if(found, [&](const ProjectFailure& f) { return f.failure.file == config; });
      auto record = vkd::read_vkd_record(buffer->second, site::kConfigFields);
      if (!record) return {{site::BuildFailure{TarnelError::vkd(std::move(record).error()), config, std::nullopt}, ""}};
    }
    for (const auto& [path, text] : buffers) {
      if (ends_with(path, ".epellum")) overlay(path, text, found);
    }
    // A page of an iter_content folder is read with the listings, before every other page: the first
    // that fails is the build's one failure.
    std::optional<std::size_t> first_listed;
    for (std::size_t i = 0; i < found.size(); ++i) {
      if (!buffers.contains(found[i].page) || found[i].failure.file != found[i].page || !listed(found[i].page)) continue;
      const auto index = model_.page_index(found[i].page);
      if (!first_listed || index < model_.page_index(found[*first_listed].page)) first_listed = i;
    }
    if (first_listed) return {found[*first_listed]};
    // A data file that fails stops the build after the listings and the walk, before every page.
    const std::string data = join_path(project_dir_, "data") + "/";
    std::unordered_map<std::string, ProjectFailure> data_failures;
    for (const auto& [path, text] : buffers) {
      if (!path.starts_with(data) || !ends_with(path, ".vkd") || !differs(path, text)) continue;
      const std::string& file = path;  // clang 14 captures no structured binding in a lambda
      std::erase_if(found, [&](const ProjectFailure& f) { return f.failure.file == file; });
      auto record = vkd::read_vkd_record(text, site::kDataFileFields);
      if (!record) {
        data_failures.emplace(path, ProjectFailure{site::BuildFailure{TarnelError::vkd(std::move(record).error()), path, std::nullopt}, ""});
      }
    }
    // The first in the order the build reads the data files: the walk's.
    std::optional<ProjectFailure> data_failure;
    if (!data_failures.empty()) {
      fs::Walker walker = fs::walk(join_path(project_dir_, "data"));
      while (auto item = walker.next()) {
        if (!*item) break;
        if (const auto failed = data_failures.find(item->value().path); failed != data_failures.end()) {
          data_failure = failed->second;
          break;
        }
      }
      if (!data_failure) data_failure = data_failures.begin()->second;
    }
    if (data_failure) {
      const bool earlier = std::any_of(found.begin(), found.end(), [&](const ProjectFailure& f) {
        return (f.page.empty() && !ends_with(f.failure.file, ".layout")) || (f.failure.file == f.page && listed(f.page));
      });
      if (!earlier) return {*data_failure};
    }
    for (const auto& [path, text] : buffers) {
      if (ends_with(path, ".layout")) overlay(path, text, found);
    }
    return found;
  }

 private:
  // The model's failures, each failing page's own.
  std::vector<ProjectFailure> model_failures() const {
    const std::vector<site::BuildFailure> all = model_.failures();
    std::vector<ProjectFailure> found;
    std::unordered_set<std::string> read_failed;
    std::unordered_map<std::string, std::vector<const site::BuildFailure*>> by_file;
    for (const site::BuildFailure& failure : all) {
      if (model_.page_index(failure.file)) {
        read_failed.insert(failure.file);
      } else {
        by_file[failure.file].push_back(&failure);
      }
    }
    // In the model's order: a page's read, or the failure of its layout that the page meets.
    std::unordered_set<const site::BuildFailure*> met;
    const auto& pages = model_.site().pages();
    for (const site::BuildFailure& failure : all) {
      if (read_failed.contains(failure.file)) found.push_back({failure, failure.file});
      if (met.contains(&failure) || read_failed.contains(failure.file)) continue;
      bool page_met = false;
      for (std::size_t i = 0; i < pages.size(); ++i) {
        if (!model_.page_failed(i) || read_failed.contains(pages[i].source)) continue;
        const auto name = view_layout(pages[i].view);
        if (!name || site::layout_path(project_dir_, *name) != failure.file) continue;
        // A page meets the first failure of its layout (a layout failing two ways for two pages shows
        // both pages at the first place until the model gives each page's failure).
        if (by_file[failure.file].front() != &failure) continue;
        found.push_back({failure, pages[i].source});
        page_met = true;
      }
      if (!page_met && by_file[failure.file].front() == &failure) {
        // Not met by a page: a site-level failure, or a later failure of a layout whose pages went first.
        const bool layout_failure = std::any_of(pages.begin(), pages.end(), [&](const site::PageInput& page) {
          const auto name = view_layout(page.view);
          return name && site::layout_path(project_dir_, *name) == failure.file;
        });
        if (!layout_failure) found.push_back({failure, ""});
      }
      met.insert(&failure);
    }
    return found;
  }

  // A buffer differing from its file: its own failures in place of the file's.
  // Whether a buffer's text is not its file's.
  static bool differs(const std::string& path, const std::string& text) {
    auto on_disk = read_text_file(path);
    return !on_disk || *on_disk != text;
  }

  void overlay(const std::string& path, const std::string& text, std::vector<ProjectFailure>& found) const {
    if (!differs(path, text)) return;
    if (ends_with(path, ".epellum") && model_.page_index(path)) {
      // The page's failures, its read and what it met through its layout, are the buffer's read now.
      std::erase_if(found, [&](const ProjectFailure& f) { return f.failure.file == path || f.page == path; });
      auto record = site::read_content_text(project_dir_, model_.site().config().dist_dir, path, text);
      if (!record) found.push_back({site::BuildFailure{std::move(record).error(), path, std::nullopt}, path});
    } else if (ends_with(path, ".layout")) {
      // Its compile failure from the buffer, met by the pages that name it and read; the pages' renders
      // from the file until it is saved.
      const std::string name = layout_name_of(path);
      const bool compile_failure_on_disk = std::any_of(found.begin(), found.end(), [&](const ProjectFailure& f) {
        return f.failure.file == path && f.failure.error.text().starts_with("Failed to parse");
      });
      templates::TemplateEngine engine;
      auto compiled = engine.register_template(name, text);
      if (compiled && !compile_failure_on_disk) return;
      std::erase_if(found, [&](const ProjectFailure& failure) { return failure.failure.file == path; });
      if (compiled) return;
      const auto& error = compiled.error();
      std::optional<site::SourcePlace> place;
      if (error.place()) place = site::SourcePlace{error.place()->line, error.place()->column + 1};
      const site::BuildFailure failure{TarnelError::templating(error.display()), path, place};
      for (const site::PageInput& page : model_.site().pages()) {
        if (view_layout(page.view) != name) continue;
        const bool unread = std::any_of(found.begin(), found.end(), [&](const ProjectFailure& f) {
          return f.failure.file == page.source;
        });
        if (!unread) found.push_back({failure, page.source});
      }
    }
  }

  // Whether the page lies directly in a folder that iter_content lists.
  bool listed(const std::string& page) const {
    const auto& folders = model_.site().config().iter_content;
    const auto parent = parent_path(page);
    if (!folders || !parent) return false;
    return std::any_of(folders->begin(), folders->end(), [&](const std::string& folder) {
      return site::normal_path(join_path(project_dir_, folder)) == site::normal_path(*parent);
    });
  }

  // "blog/post" for the project's layouts/blog/post.layout.
  std::string layout_name_of(const std::string& path) const {
    const std::string directory = join_path(project_dir_, "layouts") + "/";
    std::string name = path.starts_with(directory) ? path.substr(directory.size()) : path;
    return name.substr(0, name.size() - std::string_view(".layout").size());
  }

  std::string project_dir_;
  site::SiteModel model_;
  bool refreshed_ = false;
};

}  // namespace

std::unique_ptr<ProjectView> open_project(std::string project_dir) {
  return std::make_unique<ModelView>(std::move(project_dir));
}

}  // namespace tarnel::lsp
