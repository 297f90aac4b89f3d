#pragma once
// Layouts: "layouts/NAME.layout" in the project, compiled by the template engine and rendered against a
// page's context.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "tarnel/error.h"
#include "tarnel/site/context.h"
#include "tarnel/site/failure.h"
#include "tarnel/template.h"

namespace tarnel::site {

/// A compiled layout: an engine holding only that layout, so "call" reaches nothing else.
struct Layout {
  std::string name;
  std::string path;  // the layout file, for failures
  TemplateEngine engine;
};

/// Reads and compiles each layout once, when the first page that names it is rendered, and keeps it for
/// every later page.
class LayoutCache {
 public:
  explicit LayoutCache(std::string project_dir) : project_dir_(std::move(project_dir)) {}

  /// The layout `name`, read and compiled on first use. Layouts stay where they are until the cache goes
  /// or forgets them. A failure names the layout file, and the place of a compile failure.
  BuildResult<const Layout*> get(std::string_view name);

  /// Drops every layout, so each is read again on its next use. Pointers handed out before dangle.
  void clear() { layouts_.clear(); }

 private:
  std::string project_dir_;
  std::unordered_map<std::string, std::unique_ptr<Layout>> layouts_;
};

/// The path of the layout file of `name`: the project's "layouts" joined with NAME ".layout".
std::string layout_path(std::string_view project_dir, std::string_view name);

/// The layout name a page's front matter gives.
std::string_view layout_name(const PageView& page);

/// Renders the page through `layout`, appending the HTML to `out` (left as it was on a failure). A
/// failure names the layout file and the place in it.
BuildResult<void> render_page(const Layout& layout, const PageView& page, const SiteValues& site,
                               std::string& out);

}  // namespace tarnel::site
