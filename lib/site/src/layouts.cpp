/*
 * Finds, compiles and caches the project's layouts, and renders or checks pages with them.
 * `LayoutCache::get` reads a layout on first use and records which site values its template reads,
 * so that a change elsewhere need not touch its pages. Pages hold plain pointers to cached
 * layouts, which stay good until `drop_unless` hands the layout out and its new owner lets it go.
 */
#include "tarnel/site/layouts.h"

#include <algorithm>

#include "project_file.h"
#include "tarnel/path.h"
#include "tarnel/text.h"

namespace tarnel::site {
namespace {

// The engine counts columns from 0; editors and people count from 1.
std::optional<SourcePlace> source_place(const templates::TemplateError& error) {
  if (!error.place()) return std::nullopt;
  return SourcePlace{error.place()->line, error.place()->column + 1};
}

}  // namespace

// The name "post" gives "layouts/post.layout" below the project directory.
std::string layout_path(std::string_view project_dir, std::string_view name) {
  std::string file(name);
  file += ".layout";
  return join_path(join_path(project_dir, "layouts"), file);
}

// Both look-ups are dereferenced unchecked, so the page must have a "layout" in its "data".
std::string_view layout_name(const PageView& page) { return page.find("data")->find("layout")->as_string(); }

// Only a layout that compiled is cached; after a failure the next call reads the file again. The
// pointer survives later insertions, as the map holds the layout through a `unique_ptr`.
BuildResult<const Layout*> LayoutCache::get(std::string_view name) {
  const std::string key(name);
  if (auto found = layouts_.find(key); found != layouts_.end()) return found->second.get();

  std::string path = layout_path(project_dir_, name);
  std::optional<FileStamp> stamp;
  auto text = read_project_text(path, *files_, &stamp);
  if (!text) return fail_at(std::move(path), std::move(text).error());
  auto layout = std::make_unique<Layout>(Layout{key, std::move(path), templates::TemplateEngine(), std::nullopt});
  if (auto compiled = layout->engine.register_template(key, std::move(*text)); !compiled) {
    return fail_at(layout->path, TarnelError::templating(compiled.error().display()),
                   source_place(compiled.error()));
  }
  layout->stamp = stamp;
  if (const auto roots = layout->engine.context_roots(key)) {
    // Reading a value means reading everything below it: "site" reads "site.config".
    const auto reads = [&roots](std::string_view value) {
      // A match counts in both directions: a template reading "site.config.title" depends on
      // "site.config", and so does one reading "site".
      return std::any_of(roots->begin(), roots->end(), [value](std::string_view read) {
        const auto within = [](std::string_view inner, std::string_view outer) {
          // The index is in range, as an `inner` that starts with `outer` and is not equal to it
          // must be longer. The dot keeps "sitemap" from counting as part of "site".
          return inner == outer || (inner.starts_with(outer) && inner[outer.size()] == '.');
        };
        return within(read, value) || within(value, read);
      });
    };
    for (std::size_t i = 0; i < kSiteRootCount; ++i) {
      layout->reads.set(static_cast<SiteRoot>(i), reads(kSiteRootPlaces[i].path));
    }
  }
  const Layout* result = layout.get();
  layouts_.emplace(key, std::move(layout));
  return result;
}

std::vector<std::unique_ptr<Layout>> LayoutCache::drop_unless(const std::function<bool(const Layout&)>& holds) {
  std::vector<std::unique_ptr<Layout>> dropped;
  for (auto it = layouts_.begin(); it != layouts_.end();) {
    if (!holds(*it->second)) {
      // Moved out before the erase, which would otherwise destroy it: the caller still compares
      // pages' pointers with the dropped layouts.
      dropped.push_back(std::move(it->second));
      it = layouts_.erase(it);
    } else {
      ++it;
    }
  }
  return dropped;
}

std::vector<std::string> LayoutCache::files() const {
  std::vector<std::string> files;
  files.reserve(layouts_.size());
  for (const auto& [name, layout] : layouts_) files.push_back(layout->path);
  return files;
}

namespace {

// The failure of a page's rendering or check, as the build reports it.
Failure<BuildFailure> page_failure(const Layout& layout, const PageView& page, const templates::TemplateError& error) {
  // The size limit is a matter of the page, so the message names its url and gives no place in the
  // layout.
  if (error.kind() == templates::TemplateError::Kind::TooLarge) {
    return fail_at(layout.path, TarnelError::message(fill(
                                    "The page \"{}\" renders to more than {} bytes, the most one page may have.",
                                    {page.find("url")->as_string(), std::to_string(kMostPageBytes)})));
  }
  return fail_at(layout.path, TarnelError::templating(error.display()), source_place(error));
}

}  // namespace

BuildResult<void> render_page(const Layout& layout, const PageView& page, const SiteValues& site,
                              std::string& out) {
  const PageContext context = build_context(page, site);
  auto rendered = layout.engine.render_to(out, layout.name, context, kMostPageBytes);
  if (!rendered) return page_failure(layout, page, rendered.error());
  return {};
}

// Uses the same context and byte limit as `render_page`, but gives only the page's size, for which
// the caller can reserve room.
BuildResult<std::size_t> check_page(const Layout& layout, const PageView& page, const SiteValues& site) {
  const PageContext context = build_context(page, site);
  auto checked = layout.engine.check(layout.name, context, kMostPageBytes);
  if (!checked) return page_failure(layout, page, checked.error());
  return *checked;
}

}  // namespace tarnel::site
