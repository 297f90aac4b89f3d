#pragma once
// Where the failures of a build are to be fixed, for every program that shows them (the language server's
// diagnostics, `tarnel-serve --check`). The build's messages stay as `tarnel` prints them; the
// place comes from here: the front-matter line that names an unknown layout, the line and column where
// Pellum stopped in a body, the line and column of a VKD position, a layout's own place. A render failure
// of a layout is one place in the layout, with the pages that fail there.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnel/site/failure.h"

namespace tarnel::site {
class SiteModel;
}

namespace tarnel::site {

/// One failure of the project: a page's own (with the content file of the page), or a site-level one
/// (configuration, walk, data files, output), whose `page` is empty.
struct ProjectFailure {
  BuildFailure failure;
  std::string page;
  /// How many pages this stands for: more than one for a layout's failure that pages after the first
  /// few of it meet too (counted here, not listed).
  std::size_t pages = 1;
};

/// A place in a file: its line and column counted from 1 (the column in bytes), and how many bytes from
/// there the fault covers (0: a point).
struct FilePlace {
  std::string file;
  SourcePlace place;
  std::size_t length = 0;
  friend bool operator==(const FilePlace&, const FilePlace&) = default;
};

/// A failure at its place. `pages` are the places of the pages failing there, when the failure is a
/// layout's while rendering (the first kMostRelatedPages of them), `page_count` how many there are.
struct LocatedFailure {
  FilePlace where;
  std::string message;  // exactly as `tarnel` prints it
  std::vector<FilePlace> pages;
  std::size_t page_count = 0;
};

inline constexpr std::size_t kMostRelatedPages = 5;

/// The text of a file as the failures are to be placed in (an open buffer's, or the file's); nothing when
/// it cannot be read.
using TextOf = std::function<std::optional<std::string>(const std::string& path)>;

/// Every failure at its place, in the order given; failures of several pages at one place of a layout
/// are one. A failure without a file is placed at `project_dir`'s config.vkd.
std::vector<LocatedFailure> locate_failures(const std::vector<ProjectFailure>& failures,
                                            const std::string& project_dir, const TextOf& text_of);

/// Every failure of a Preview model after a refresh, each failing page's own: a page's read, or the
/// failure of its layout that the page meets (listed for the first kMostRelatedPages pages that meet it
/// alike, the last of them counting the rest); a site-level failure (configuration, walk, data files,
/// output) once, with no page. In the model's order.
std::vector<ProjectFailure> project_failures(const SiteModel& model);

/// A failure as one line for people and editors' problem matchers: "FILE:LINE:COL: message".
std::string failure_line(const LocatedFailure& failure);

// ---- The pieces, each for its language --------------------------------------------------------------

/// The line and column of the byte `offset` in `text` (a line ends at LF, CR LF or CR).
SourcePlace place_of_offset(std::string_view text, std::size_t offset);

/// The byte offset that the VKD message's "position \"N\"" names in `vkd_text`: N counts characters from
/// the start of the text. Nothing when the message names no position.
std::optional<std::size_t> vkd_message_offset(std::string_view vkd_text, std::string_view message);

/// Where a page's own failure (reading its content text: the split at "(^-^)", the front matter, the
/// body) is to be fixed in the page's text, as a byte offset and a length.
struct TextSpan {
  std::size_t offset = 0;
  std::size_t length = 0;
  friend bool operator==(const TextSpan&, const TextSpan&) = default;
};
TextSpan page_failure_span(std::string_view page_text, std::string_view message);

/// A key at the top level of a VKD text (inside its quotes), and its value when that is a text.
struct VkdKey {
  TextSpan key;
  std::optional<TextSpan> text_value;
};
/// The keys of a VKD text's top level, in order, found without decoding it (a text that fails still
/// has the keys before its fault).
std::vector<VkdKey> top_level_keys(std::string_view text);

/// The layout name in the front matter of a page's text: the span of the text after "layout" >~< without
/// its quotes. Nothing when the front matter names none at its top level.
std::optional<TextSpan> layout_name_span(std::string_view page_text);

}  // namespace tarnel::site
