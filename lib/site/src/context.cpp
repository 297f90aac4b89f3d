/*
 * Turns the build's C++ records into the JSON values that templates are rendered with. Page values
 * and site-wide values are made separately, by make_page_view and make_site_values, and
 * build_context joins one of each under a single root object. Optional settings that are absent
 * still get their member, holding a default json::Value, so an object's set of keys does not
 * depend on what the project configured.
 */
#include "tarnel/site/context.h"

#include <iterator>

namespace tarnel::site {
namespace {

// An object of members that are moved in: one built from an initializer list copies each key and
// value (a reference count taken and dropped per value).
template <std::size_t N>
json::Value object_of(json::Member (&&members)[N]) {
  return json::Value::object(
      std::vector<json::Member>(std::make_move_iterator(members), std::make_move_iterator(members + N)));
}

json::Value optional_string_map(const std::optional<TextMap>& map) {
  return map ? json::Value::object_of_strings(*map) : json::Value();
}

// An absent list gives a default value, but a list that is present and empty gives an empty array,
// so the two stay distinct.
json::Value optional_string_list(const std::optional<std::vector<std::string>>& list) {
  if (!list) return json::Value();
  std::vector<json::Value> elements(list->begin(), list->end());
  return json::Value::array(std::move(elements));
}

json::Value config_value(const ProjectConfig& config) {
  return json::Value::object({
      {"copy_files", optional_string_list(config.copy_files)},
      {"dist_dir", json::Value(config.dist_dir)},
      {"iter_content", optional_string_list(config.iter_content)},
      {"user_config", optional_string_map(config.user_config)},
  });
}

json::Value iter_content_value(const std::optional<IterContentMap>& iter_content) {
  if (!iter_content) return json::Value();
  std::vector<json::Member> members;
  members.reserve(iter_content->size());
  for (const auto& [name, pages] : *iter_content) members.emplace_back(name, json::Value::array(pages));
  return json::Value::object(std::move(members));
}

// Two levels are built per file: a data file with stem "team" and two tables becomes {"team":
// {"items": [{...}, {...}]}}, its tables keeping their order.
json::Value data_value(const std::optional<DataMap>& data) {
  if (!data) return json::Value();
  std::vector<json::Member> members;
  members.reserve(data->size());
  for (const auto& [stem, file] : *data) {
    std::vector<json::Value> items;
    items.reserve(file.items.size());
    for (const auto& table : file.items) items.push_back(json::Value::object_of_strings(table));
    members.emplace_back(stem, json::Value::object({{"items", json::Value::array(std::move(items))}}));
  }
  return json::Value::object(std::move(members));
}

}  // namespace

// Consumes the record: its strings are moved out, except user_config, which is copied through a
// const reference. The output_dir is not part of the view, so a caller that needs it takes it from
// the record itself.
PageView make_page_view(PageRecord&& record) {
  auto& front = record.front_matter;
  json::Value data = object_of({
      {"description", json::Value(std::move(front.description))},
      {"layout", json::Value(std::move(front.layout))},
      {"title", json::Value(std::move(front.title))},
      {"user_config", optional_string_map(front.user_config)},
  });
  json::Value content = record.content ? json::Value(std::move(*record.content)) : json::Value();
  return object_of({
      {"content", std::move(content)},
      {"data", std::move(data)},
      {"url", json::Value(std::move(record.url))},
  });
}

// The site's values sit where the table of site roots says; only "site" holds members of its own.
static_assert(place_of(SiteRoot::Config).member == "site" && place_of(SiteRoot::Listings).member == "site" &&
              place_of(SiteRoot::Data).within.empty());

SiteValues make_site_values(const ProjectConfig& config, const std::optional<IterContentMap>& iter_content,
                            const std::optional<DataMap>& data) {
  SiteValues values;
  values.site = json::Value::object({
      {std::string(place_of(SiteRoot::Config).within), config_value(config)},
      {std::string(place_of(SiteRoot::Listings).within), iter_content_value(iter_content)},
  });
  values.data = data_value(data);
  return values;
}

// Front matter and data files do not collide although both are called "data": a page's title is at
// page.data.title, while the data files sit at the root.
PageContext build_context(const PageView& page, const SiteValues& site) {
  // Members in key order: "data", "page", "site".
  return object_of({{std::string(place_of(SiteRoot::Data).member), site.data},
                    {"page", page},
                    {std::string(place_of(SiteRoot::Config).member), site.site}});
}

}  // namespace tarnel::site
