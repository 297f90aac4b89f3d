#pragma once
// The build pipeline: configuration, iteration listings, the content walk, data files, then every page
// read and rendered in walk order. It writes nothing.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tarnel/error.h"
#include "tarnel/site/config.h"
#include "tarnel/site/context.h"
#include "tarnel/site/failure.h"
#include "tarnel/site/layouts.h"

namespace tarnel::site {

/// A page that rendered without a failure: what it is rendered from and where it is written. Its HTML
/// is rendered again, identically, when it is written or served, so a whole site's HTML is never held.
struct PageInput {
  PageView view;
  const Layout* layout;  // owned by the BuiltSite's layout cache
  std::string source;    // the content file
  std::string output_dir;
};

/// Everything a build produced: the configuration, the pages in walk order with the site-wide values and
/// compiled layouts they are rendered with. The values are immutable, so rendering a page again gives
/// the same text.
class BuiltSite {
 public:
  explicit BuiltSite(std::string project_dir) : project_dir_(project_dir), layouts_(std::move(project_dir)) {}

  const std::string& project_dir() const { return project_dir_; }
  const ProjectConfig& config() const { return config_; }
  const std::vector<PageInput>& pages() const { return pages_; }
  /// Appends the HTML of `page` to `out`.
  BuildResult<void> render(const PageInput& page, std::string& out) const {
    return render_page(*page.layout, page.view, site_, out);
  }

 private:
  friend BuildResult<std::unique_ptr<BuiltSite>> build_site(std::string_view project_dir,
                                                            std::vector<BuildFailure>* page_failures);
  std::string project_dir_;
  ProjectConfig config_;
  SiteValues site_;
  LayoutCache layouts_;
  std::vector<PageInput> pages_;
};

/// A page already read for an iteration listing, kept so the content walk need not read it again.
struct ListedPage {
  PageView view;
  std::string output_dir;
};
/// Listed pages by the path they were read from.
using ListedPages = std::unordered_map<std::string, ListedPage>;

/// Reads every page of the project and renders it through its layout. Nothing is written. The first
/// failure ends the build, unless `page_failures` is given: then a page that fails is recorded there and
/// left out, and the build goes on with the next page (failures before the pages still end it).
BuildResult<std::unique_ptr<BuiltSite>> build_site(std::string_view project_dir,
                                                   std::vector<BuildFailure>* page_failures = nullptr);

/// The pages of every `iter_content` directory that exists, read into views. Every page read is also
/// recorded in `listed`.
BuildResult<IterContentMap> collect_iter_content(std::string_view project_dir, const ProjectConfig& config,
                                                 ListedPages& listed);

/// The paths of all regular files with the extension "epellum" below the project, in walk order.
BuildResult<std::vector<std::string>> find_content_files(std::string_view project_dir);

/// The data files below "data", or nothing when the project has no "data".
BuildResult<std::optional<DataMap>> read_data_files(std::string_view project_dir);

}  // namespace tarnel::site
