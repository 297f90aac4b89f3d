/*
 * Pins the values layouts see, which are built in two stages: make_site_values turns
 * configuration, listings and data into site-wide values, and build_context joins them with one
 * page view. Comparing whole JSON texts checks key names, key order and nulls at once.
 */
#include "tarnel/site/context.h"

#include <gtest/gtest.h>

namespace tarnel::site {
namespace {

// The title's ampersand and apostrophe must reach the JSON unescaped, and output_dir is filled in
// although it must not show among the page's keys.
PageRecord record(std::optional<std::string> content) {
  PageRecord page;
  page.url = "/posts/a";
  page.output_dir = "site/dist/posts/a";
  page.front_matter = {"Tom & Jerry's", "post", "D", std::nullopt};
  page.content = std::move(content);
  return page;
}

TEST(PageContext, HasTheShapeLayoutsSee) {
  ProjectConfig config{"dist", std::nullopt, std::vector<std::string>{"posts"}, {{{"author", "me"}}}};
  IterContentMap listings;
  listings["posts"].push_back(make_page_view(record("<p>x</p>")));
  const SiteValues site = make_site_values(config, listings, std::nullopt);
  const PageContext context = build_context(make_page_view(record(std::nullopt)), site);

  EXPECT_EQ(context.find("data")->to_json(), "null");
  EXPECT_EQ(context.find("page")->to_json(),
            R"({"content":null,"data":{"description":"D","layout":"post","title":"Tom & Jerry's",)"
            R"("user_config":null},"url":"/posts/a"})");
  EXPECT_EQ(context.find("site")->find("config")->to_json(),
            R"({"copy_files":null,"dist_dir":"dist","iter_content":["posts"],"user_config":{"author":"me"}})");
  EXPECT_EQ(context.find("site")->find("iter_content")->find("posts")->at(0)->find("content")->as_string(),
            "<p>x</p>");
}

TEST(PageContext, ShowsAbsentListingsAndDataAsNullAndEmptyOnesAsEmpty) {
  ProjectConfig config{"dist", std::nullopt, std::nullopt, std::nullopt};
  DataMap data;
  data["links"].items.push_back({{"name", "a"}});
  const SiteValues site = make_site_values(config, std::nullopt, data);
  EXPECT_EQ(site.site.find("iter_content")->to_json(), "null");
  EXPECT_EQ(site.data.to_json(), R"({"links":{"items":[{"name":"a"}]}})");
  // An engaged but empty map gives {}, where nullopt gave null above, so the two cases must not be
  // folded together when the values are built.
  EXPECT_EQ(make_site_values(config, IterContentMap{}, std::nullopt).site.find("iter_content")->to_json(), "{}");
}

}  // namespace
}  // namespace tarnel::site
