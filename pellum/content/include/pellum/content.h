#pragma once
// Content files: a VKD front matter, the separator "(^-^)", and an optional Pellum body. Reading one gives
// the page's record: its decoded front matter, its body as HTML, its address and its output directory.

#include <optional>
#include <string>
#include <string_view>

#include "tarnel/base/text_map.h"
#include "tarnel/error.h"

namespace pellum {

struct FrontMatter {
  std::string title;
  std::string layout;
  std::string description;
  std::optional<tarnel::TextMap> user_config;
};

struct PageRecord {
  std::string url;         // the address on the site, always beginning with "/"
  FrontMatter front_matter;
  std::string output_dir;  // the directory that receives the page's "index.html"
  std::optional<std::string> content;  // the body's HTML; absent when the file has no body
};

/// The front matter and the optional body of a content text: the pieces between "(^-^)" separators that
/// hold more than white space. Nothing when there is no such piece or more than two.
struct ContentPieces {
  std::string_view front_matter;
  std::optional<std::string_view> body;
};
std::optional<ContentPieces> split_content(std::string_view text);

/// Decodes a front matter text; failures are the VKD messages.
tarnel::Result<FrontMatter> read_front_matter(std::string_view text);

/// Reads the content file `file` of the project `project_dir` whose output directory setting is `dist_dir`.
tarnel::TarnelResult<PageRecord> read_content_file(std::string_view project_dir, std::string_view dist_dir,
                                                   std::string_view file);

/// Like read_content_file, reading the file into `buffer`, whose memory is reused from one page to the next.
tarnel::TarnelResult<PageRecord> read_content_file(std::string_view project_dir, std::string_view dist_dir,
                                                   std::string_view file, std::string& buffer);

/// The record of a content text already read from `file` (all steps of read_content_file but the reading).
tarnel::TarnelResult<PageRecord> read_content_text(std::string_view project_dir, std::string_view dist_dir,
                                                   std::string_view file, std::string_view text);

}  // namespace pellum
