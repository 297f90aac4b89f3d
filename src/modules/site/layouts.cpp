#include "tarnel/site/layouts.h"

#include "project_file.h"
#include "tarnel/base/path.h"

namespace tarnel::site {

std::string layout_path(std::string_view project_dir, std::string_view name) {
  std::string file(name);
  file += ".layout";
  return join_path(join_path(project_dir, "layouts"), file);
}

TarnelResult<const TemplateEngine*> LayoutCache::get(const std::string& name) {
  if (auto found = engines_.find(name); found != engines_.end()) return found->second.get();

  auto text = read_project_text(layout_path(project_dir_, name));
  if (!text) return text.take_failure();
  auto engine = std::make_unique<TemplateEngine>();
  if (auto compiled = engine->register_template(name, std::move(*text)); !compiled) {
    return fail(TarnelError::templating(compiled.error().display()));
  }
  const TemplateEngine* result = engine.get();
  engines_.emplace(name, std::move(engine));
  return result;
}

TarnelResult<void> render_page(LayoutCache& layouts, const PageView& page, const SiteValues& site,
                               std::string& out) {
  const std::string name(page.find("data")->find("layout")->as_string());
  auto engine = layouts.get(name);
  if (!engine) return engine.take_failure();
  const PageContext context = build_context(page, site);
  if (auto rendered = (*engine)->render_to(out, name, context); !rendered) {
    return fail(TarnelError::templating(rendered.error().display()));
  }
  return {};
}

}  // namespace tarnel::site
