#pragma once
// The build pipeline: configuration, iteration listings, the content walk, data files, then every page
// read and rendered in walk order. It writes nothing.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tarnel/error.h"
#include "tarnel/site/config.h"
#include "tarnel/site/context.h"

namespace tarnel::site {

struct RenderedPage {
  std::string html;
  std::string output_dir;
};

/// A page already read for an iteration listing, kept so the content walk need not read it again.
struct ListedPage {
  PageView view;
  std::string output_dir;
};
/// Listed pages by the path they were read from.
using ListedPages = std::unordered_map<std::string, ListedPage>;

/// Renders every page of the project; the pages in the order of the content walk.
TarnelResult<std::vector<RenderedPage>> build_site(std::string_view project_dir);

/// Like build_site, but hands each page to `sink` as soon as it is rendered instead of keeping them, and
/// returns their number.
TarnelResult<std::size_t> render_site(std::string_view project_dir,
                                      const std::function<void(RenderedPage&&)>& sink);

/// The pages of every `iter_content` directory that exists, read into views. Every page read is also
/// recorded in `listed`.
TarnelResult<IterContentMap> collect_iter_content(std::string_view project_dir, const ProjectConfig& config,
                                                  ListedPages& listed);

/// The paths of all regular files with the extension "epellum" below the project, in walk order.
TarnelResult<std::vector<std::string>> find_content_files(std::string_view project_dir);

/// The data files below "data", or nothing when the project has no "data".
TarnelResult<std::optional<DataMap>> read_data_files(std::string_view project_dir);

}  // namespace tarnel::site
