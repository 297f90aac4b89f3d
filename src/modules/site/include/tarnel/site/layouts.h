#pragma once
// Layouts: "layouts/NAME.layout" in the project, compiled by the template engine and rendered against a
// page's context.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "tarnel/error.h"
#include "tarnel/site/context.h"
#include "tarnel/template.h"

namespace tarnel::site {

/// Reads and compiles each layout once, when the first page that names it is rendered, and keeps it for
/// every later page. Each layout has an engine of its own, so "call" reaches only that layout.
class LayoutCache {
 public:
  explicit LayoutCache(std::string project_dir) : project_dir_(std::move(project_dir)) {}

  /// The engine holding the layout `name`, reading and compiling it on first use.
  TarnelResult<const TemplateEngine*> get(const std::string& name);

 private:
  std::string project_dir_;
  std::unordered_map<std::string, std::unique_ptr<TemplateEngine>> engines_;
};

/// The path of the layout file of `name`: the project's "layouts" joined with NAME ".layout".
std::string layout_path(std::string_view project_dir, std::string_view name);

/// Renders the page through the layout its front matter names; appends the HTML to `out`.
TarnelResult<void> render_page(LayoutCache& layouts, const PageView& page, const SiteValues& site,
                                std::string& out);

}  // namespace tarnel::site
