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
  explicit BuiltSite(std::string project_dir, FileSource& files = disk_files())
      : project_dir_(project_dir), layouts_(std::move(project_dir), files) {}

  const std::string& project_dir() const { return project_dir_; }
  const ProjectConfig& config() const { return config_; }
  const std::vector<PageInput>& pages() const { return pages_; }
  /// Appends the HTML of `page` to `out`.
  BuildResult<void> render(const PageInput& page, std::string& out) const {
    return render_page(*page.layout, page.view, site_, out);
  }
  /// The size of the largest page's HTML that the checks of its pages found.
  std::size_t largest_page_bytes() const { return largest_page_bytes_; }

 private:
  friend class SiteModel;
  std::string project_dir_;
  ProjectConfig config_;
  SiteValues site_;
  LayoutCache layouts_;
  std::vector<PageInput> pages_;
  std::size_t largest_page_bytes_ = 0;
};

/// Reads every page of the project and renders it through its layout: a SiteModel's first refresh in
/// Build mode. Nothing is written; the first failure ends the build.
BuildResult<std::unique_ptr<BuiltSite>> build_site(std::string_view project_dir);

/// The paths of all regular files with the extension "epellum" below the project, in walk order.
BuildResult<std::vector<std::string>> find_content_files(std::string_view project_dir,
                                                         FileSource& files = disk_files());

}  // namespace tarnel::site
