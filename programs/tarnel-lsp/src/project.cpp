// The project view on the site model of the preview: the project as it is on disk, under the model's
// overlay of the open buffers, so that the failures are those of the project as if every buffer were
// saved (a page's render through its layout, the pages a layout buffer renders, a configuration, data or
// listed page's buffer). Nothing is written.

#include "tarnel/lsp/project.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "tarnel/path.h"
#include "tarnel/site/file_source.h"
#include "tarnel/site/layouts.h"
#include "tarnel/site/model.h"
#include "tarnel/site/page.h"

namespace tarnel::lsp {
namespace {

// The pages one slice of a look renders, and the content files one slice of the first reading reads:
// well under a millisecond of work, so that the caller's slices end close to their time.
constexpr std::size_t kPagesPerSlice = 64;
constexpr std::size_t kFilesPerSlice = 16;
constexpr std::size_t kIndexEntriesPerSlice = 2000;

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
  std::vector<std::string> named_inputs() const override { return model_.named_inputs(); }

  bool read_ahead() override { return model_.read_ahead(kFilesPerSlice); }
  bool make_indexes() override { return model_.make_indexes(kIndexEntriesPerSlice); }
  bool observe_walk(site::SiteModel::WalkObserver observer) override {
    model_.observe_walk(std::move(observer));
    return true;
  }

  std::vector<site::ProjectFailure> begin(const Buffers& buffers, const site::ChangeSet& disk) override {
    // The first look takes the walk and the reads of the reading ahead, and what changed on disk
    // meanwhile (which the watcher, told of each directory by that walk, names).
    while (!refreshed_ && !model_.read_ahead(static_cast<std::size_t>(-1))) {
    }
    site::ChangeSet changes = disk;
    if (!refreshed_) changes.structure = true;
    std::vector<std::pair<std::string, const std::string*>> changed_layouts;
    // The buffers that changed since the last look go into the model's overlay (which names them as
    // changed to its next refresh); the closed ones give their files back.
    for (const auto& [path, text] : buffers) {
      const auto applied = applied_.find(path);
      if (applied != applied_.end() && applied->second == text) continue;
      model_.set_buffer(path, text);
      if (path.ends_with(".layout")) changed_layouts.emplace_back(path, &text);
      if (applied != applied_.end()) applied->second = text;
      else applied_.emplace(path, text);
    }
    for (auto applied = applied_.begin(); applied != applied_.end();) {
      if (buffers.contains(applied->first)) {
        ++applied;
        continue;
      }
      model_.clear_buffer(applied->first);
      applied = applied_.erase(applied);
    }
    model_.begin(changes);
    return refreshed_ ? layout_compile_failures(changed_layouts) : std::vector<site::ProjectFailure>{};
  }

  bool advance() override { return model_.advance(kPagesPerSlice); }

  std::vector<site::ProjectFailure> finish() override {
    model_.finish();
    refreshed_ = true;
    return site::project_failures(model_);
  }

 private:
  // The compile failures of the layout buffers that changed, for the layouts pages name: compiled by
  // the engine's layout cache on the buffer alone, before any page renders again.
  std::vector<site::ProjectFailure> layout_compile_failures(
      const std::vector<std::pair<std::string, const std::string*>>& layouts) const {
    std::vector<site::ProjectFailure> found;
    for (const auto& [path, text] : layouts) {
      const std::string name = layout_name_of(path);
      const auto& pages = model_.site().pages();
      const bool used = std::any_of(pages.begin(), pages.end(), [&](const site::PageInput& page) {
        return view_layout(page.view) == name;
      });
      if (!used) continue;
      site::Overlay buffer(site::disk_files());
      buffer.set(path, *text);
      site::LayoutCache cache(project_dir_, buffer);
      if (auto compiled = cache.get(name); !compiled) found.push_back({std::move(compiled).error(), ""});
    }
    return found;
  }

  // "blog/post" for the project's layouts/blog/post.layout.
  std::string layout_name_of(const std::string& path) const {
    const std::string directory = join_path(project_dir_, "layouts") + "/";
    std::string name = path.starts_with(directory) ? path.substr(directory.size()) : path;
    return name.substr(0, name.size() - std::string_view(".layout").size());
  }

  std::string project_dir_;
  site::SiteModel model_;
  Buffers applied_;  // the buffers in the model's overlay
  bool refreshed_ = false;
};

}  // namespace

std::unique_ptr<ProjectView> open_project(std::string project_dir) {
  return std::make_unique<ModelView>(std::move(project_dir));
}

}  // namespace tarnel::lsp
