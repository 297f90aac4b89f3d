#pragma once
// The page context: the value a page's layout is rendered against. The site-wide parts (configuration,
// iteration listings, data files) are built once per build and shared by every page's context.

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "tarnel/json/value.h"
#include "tarnel/site/config.h"
#include "tarnel/site/page.h"

namespace tarnel::site {

/// What layouts see of a page: {"content", "data", "url"}, the same shape for the page being rendered
/// and for the pages of a listing.
using PageView = json::Value;

/// Pages directly in each listed `iter_content` directory, keyed by the entry as written.
using IterContentMap = std::unordered_map<std::string, std::vector<PageView>>;

/// One data file: the tables of its "items".
struct DataFile {
  std::vector<TextMap> items;
};
/// Data files keyed by their stem.
using DataMap = std::unordered_map<std::string, DataFile>;

/// {"config", "iter_content"}.
using SiteView = json::Value;
/// {"data", "page", "site"}.
using PageContext = json::Value;

/// The parts of every page's context that do not depend on the page, built once.
struct SiteValues {
  SiteView site;
  json::Value data;  // the data files as an object, or null without a "data" directory
};

/// The page view of a record; its texts are moved into the view.
PageView make_page_view(PageRecord&& record);

SiteValues make_site_values(const ProjectConfig& config, const std::optional<IterContentMap>& iter_content,
                            const std::optional<DataMap>& data);

/// The context of one page: refers to the shared site values, copies nothing of them.
PageContext build_context(const PageView& page, const SiteValues& site);

}  // namespace tarnel::site
