#pragma once
// Layouts: "layouts/NAME.layout" in the project, compiled by the template engine and rendered against a
// page's context.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "tarnel/error.h"
#include "tarnel/site/context.h"
#include "tarnel/site/failure.h"
#include "tarnel/site/file_source.h"
#include "tarnel/site/file_stamp.h"
#include "tarnel/templates/template.h"

namespace tarnel::site {

/// A compiled layout: an engine holding only that layout, so "call" reaches nothing else.
struct Layout {
  std::string name;
  std::string path;  // the layout file, for failures
  templates::TemplateEngine engine;
  std::optional<FileStamp> stamp;       // of the file as it was read
  SiteRoots reads = SiteRoots::all();  // the site roots rendering can look at
};

/// Reads and compiles each layout once, when the first page that names it is rendered, and keeps it for
/// every later page.
class LayoutCache {
 public:
  LayoutCache(std::string project_dir, FileSource& files) : project_dir_(std::move(project_dir)), files_(&files) {}

  /// The layout `name`, read and compiled on first use. Layouts stay where they are until the cache goes
  /// or forgets them. A failure names the layout file, and the place of a compile failure.
  BuildResult<const Layout*> get(std::string_view name);

  /// Takes out the layouts that `holds` says no longer hold (their file changed), and hands them over:
  /// pointers handed out for them stay valid while the caller keeps them, so that it can tell the pages
  /// that used them by the pointer alone.
  std::vector<std::unique_ptr<Layout>> drop_unless(const std::function<bool(const Layout&)>& holds);
  /// The files of the layouts read so far.
  std::vector<std::string> files() const;

 private:
  std::string project_dir_;
  FileSource* files_;
  std::unordered_map<std::string, std::unique_ptr<Layout>> layouts_;
};

/// The path of the layout file of `name`: the project's "layouts" joined with NAME ".layout".
std::string layout_path(std::string_view project_dir, std::string_view name);

/// The layout name a page's front matter gives.
std::string_view layout_name(const PageView& page);

/// The most bytes one page may render to: 256 MiB, far more than any page meant for a browser (the
/// largest single documents on the web are tens of MiB), so a page beyond it is a layout whose loops
/// multiply the output; and small enough that such a page, held once while it is checked and once while
/// it is written, still leaves room on an ordinary machine. Rendering stops as soon as a page passes it.
inline constexpr std::size_t kMostPageBytes = std::size_t{256} << 20;

/// Renders the page through `layout`, appending the HTML to `out` (left as it was on a failure). A page
/// of more than kMostPageBytes fails. A failure names the layout file, and the place in it where the
/// layout language gives one.
BuildResult<void> render_page(const Layout& layout, const PageView& page, const SiteValues& site,
                               std::string& out);

/// Fails exactly as render_page would, without producing the HTML, and otherwise gives the HTML's size:
/// for a build, which writes nothing until every page is known to render, and renders each page again
/// when it writes it.
BuildResult<std::size_t> check_page(const Layout& layout, const PageView& page, const SiteValues& site);

}  // namespace tarnel::site
