// A layout compiled and rendered against the context of a page, built the way the site builder builds
// it. Compiling fails with a placed message or gives a template; rendering it gives the same text every
// time, or the same failure, and a failed render leaves the output as it was.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "support.h"
#include "tarnel/site/context.h"
#include "tarnel/templates/template.h"

namespace {

using tarnel::fuzz::require;
using tarnel::fuzz::require_utf8;
namespace site = tarnel::site;

constexpr const char* kLayoutName = "post";

site::PageRecord page(std::string url, std::string title, std::optional<std::string> content,
                        std::optional<tarnel::TextMap> user_config = std::nullopt) {
  site::PageRecord record;
  record.url = std::move(url);
  record.front_matter = {std::move(title), kLayoutName, "A page", std::move(user_config)};
  record.output_dir = "site/dist" + record.url;
  record.content = std::move(content);
  return record;
}

// A site with every kind of value a layout can meet: strings with markup and non-ASCII text, empty
// strings, nulls, lists, maps, listings and data files.
const site::PageContext& page_context() {
  static const site::PageContext context = [] {
    site::ProjectConfig config;
    config.dist_dir = "dist";
    config.copy_files = std::vector<std::string>{"static", "robots.txt"};
    config.iter_content = std::vector<std::string>{"posts", "drafts", "missing"};
    config.user_config = tarnel::TextMap{{"author", "Zoë"}, {"empty", ""}};

    site::IterContentMap listings;
    listings["posts"] = {site::make_page_view(page("/posts/first", "First", "<p>One</p>")),
                         site::make_page_view(page("/posts/second", "Tom & Jerry's", std::nullopt))};
    listings["drafts"] = {};

    site::DataMap data;
    data["links"].items = {{{"name", "Home"}, {"url", "/"}}, {{"name", "Über"}}, {}};
    data["nav"].items = {};

    const site::SiteValues values = site::make_site_values(config, listings, data);
    const site::PageView current = site::make_page_view(
        page("/posts/hello", "Hello", "<h1> Hi</h1><p>Text</p>", tarnel::TextMap{
                                                                    {"0", "zero"}, {"flag", ""}, {"tag", "news"}}));
    return site::build_context(current, values);
  }();
  return context;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string layout = tarnel::fuzz::text_of(data, size);
  // Without a brace there is no tag: the whole text is literal and comes out unchanged.
  const std::optional<std::string> literal =
      layout.find('{') == std::string::npos ? std::optional<std::string>(layout) : std::nullopt;
  const bool only_compiled = tarnel::fuzz::renders_too_much(layout);
  tarnel::templates::TemplateEngine engine;
  const auto compiled = engine.register_template(kLayoutName, std::move(layout));
  if (!compiled) {
    const std::string shown = compiled.error().display();
    require(shown.starts_with("Failed to parse the template (line "), "compile failures are placed", shown);
    require_utf8(shown, "compile failures are UTF-8");
    require(!engine.has_template(kLayoutName), "a failed compile stores nothing");
    return 0;
  }

  if (only_compiled) return 0;
  const auto first = engine.render(kLayoutName, page_context());
  std::string out = "before:";
  const auto second = engine.render_to(out, kLayoutName, page_context());
  require(first.ok() == second.ok(), "rendering twice gives the same outcome");
  const auto checked = engine.check(kLayoutName, page_context());
  require(checked.ok() == first.ok(), "a check reaches the render's verdict");
  if (!first) require(checked.error().display() == first.error().display(), "a check fails as the render does");
  if (first) require(*checked == first->size(), "a check gives the output's size");
  if (literal) require(first.ok() && *first == *literal, "a text without tags comes out unchanged");
  if (first) {
    require_utf8(*first, "the output is UTF-8");
    require(out == "before:" + *first, "rendering appends the same text");
  } else {
    const std::string shown = first.error().display();
    require_utf8(shown, "render failures are UTF-8");
    require(shown == second.error().display(), "rendering twice fails alike", shown);
    require(out == "before:", "a failed render leaves the output as it was", out);
  }
  return 0;
}
