/*
 * Finds, compiles and runs layouts. LayoutCache::get compiles a layout at its first use and
 * answers later requests from memory; render_page runs it over a context built from the page and
 * the site-wide values, appending to the caller's buffer.
 */
#include "tarnel/site/layouts.h"

#include "project_file.h"
#include "tarnel/base/path.h"
#include "tarnel/base/text.h"

namespace tarnel::site {

std::string layout_path(std::string_view project_dir, std::string_view name) {
  std::string file(name);
  file += ".layout";
  return join_path(join_path(project_dir, "layouts"), file);
}

// Both look-ups are dereferenced unchecked, so the view must hold "data" with a "layout" in it.
std::string_view layout_name(const PageView& page) { return page.find("data")->find("layout")->as_string(); }

TarnelResult<const Layout*> LayoutCache::get(std::string_view name) {
  const std::string key(name);
  if (auto found = layouts_.find(key); found != layouts_.end()) return found->second.get();

  auto text = read_project_text(layout_path(project_dir_, name));
  if (!text) return text.take_failure();
  auto layout = std::make_unique<Layout>(Layout{key, TemplateEngine()});
  if (auto compiled = layout->engine.register_template(key, std::move(*text)); !compiled) {
    return fail(TarnelError::templating(compiled.error().display()));
  }
  // The pointer is taken before the move; the map owns the layout through a unique_ptr, so its
  // address survives a rehash.
  const Layout* result = layout.get();
  layouts_.emplace(key, std::move(layout));
  return result;
}

TarnelResult<void> render_page(const Layout& layout, const PageView& page, const SiteValues& site,
                               std::string& out) {
  // The buffer may already hold text: with 500 bytes in it beforehand, only what comes after them
  // counts towards the limit.
  const std::size_t start = out.size();
  const PageContext context = build_context(page, site);
  if (auto rendered = layout.engine.render_to(out, layout.name, context); !rendered) {
    return fail(TarnelError::templating(rendered.error().display()));
  }
  if (out.size() - start > kMostPageBytes) {
    out.resize(start);
    return fail(TarnelError::message(fill("The page \"{}\" renders to more than {} bytes, the most one page may have.",
                                          {page.find("url")->as_string(), std::to_string(kMostPageBytes)})));
  }
  return {};
}

}  // namespace tarnel::site
