#pragma once
// A content page of the project read into its record: the content text's front matter and HTML, and the
// names the page gets from its path, its address on the site and the directory of its output.

#include <optional>
#include <string>
#include <string_view>

#include "tarnel/content/content.h"
#include "tarnel/error.h"

namespace tarnel::site {

struct PageRecord {
  std::string url;  // the address on the site, always beginning with "/"
  content::FrontMatter front_matter;
  std::string output_dir;              // the directory that receives the page's "index.html"
  std::optional<std::string> content;  // the body's HTML; absent when the file has no body
};

/// Reads the content file `file` of the project `project_dir` whose output directory setting is `dist_dir`.
TarnelResult<PageRecord> read_content_file(std::string_view project_dir, std::string_view dist_dir,
                                           std::string_view file);

/// Like read_content_file, reading the file into `buffer`, whose memory is reused from one page to the next.
TarnelResult<PageRecord> read_content_file(std::string_view project_dir, std::string_view dist_dir,
                                           std::string_view file, std::string& buffer);

/// The record of a content text already read from `file` (all steps of read_content_file but the reading).
TarnelResult<PageRecord> read_content_text(std::string_view project_dir, std::string_view dist_dir,
                                           std::string_view file, std::string_view text);

}  // namespace tarnel::site
