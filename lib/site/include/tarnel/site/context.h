#pragma once
// The page context: the value a page's layout is rendered against. The site-wide parts (configuration,
// iteration listings, data files) are built once per build and shared by every page's context.

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

/// The parts of a page's context that come from the site rather than the page. Where each sits in the
/// context is written once, here: the context builder puts each value there, and the analysis of what a
/// layout reads looks for these places, so that a change of one renders again only the pages whose
/// layouts read it.
enum class SiteRoot : std::uint8_t { Config, Listings, Data };
inline constexpr std::size_t kSiteRootCount = 3;
struct SiteRootPlace {
  std::string_view member;  // of the context
  std::string_view within;  // the member of that, or empty for the member itself
  std::string_view path;    // both, as layouts write them
};
inline constexpr SiteRootPlace kSiteRootPlaces[kSiteRootCount] = {
    {"site", "config", "site.config"},
    {"site", "iter_content", "site.iter_content"},
    {"data", "", "data"},
};
constexpr const SiteRootPlace& place_of(SiteRoot root) { return kSiteRootPlaces[static_cast<std::size_t>(root)]; }
/// A set of site roots: those a layout reads, or those a refresh changed.
class SiteRoots {
 public:
  static SiteRoots all() { return SiteRoots().set_all(); }
  SiteRoots& set(SiteRoot root, bool on = true) {
    bits_.set(static_cast<std::size_t>(root), on);
    return *this;
  }
  SiteRoots& set_all() {
    bits_.set();
    return *this;
  }
  bool has(SiteRoot root) const { return bits_.test(static_cast<std::size_t>(root)); }
  SiteRoots& add(const SiteRoots& other) {
    bits_ |= other.bits_;
    return *this;
  }
  bool meets(const SiteRoots& other) const { return (bits_ & other.bits_).any(); }
  bool any() const { return bits_.any(); }

 private:
  std::bitset<kSiteRootCount> bits_;
};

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
