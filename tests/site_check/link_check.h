#pragma once
// A browser-free link checker for a generated site: every address that an HTML page or a style sheet
// of the output tree refers to on the same site must name a file of that tree.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tarnel::site_check {

/// The values of every href and src attribute of an HTML text, in document order, with character
/// references decoded. Comments and the contents of script, style, title and textarea are skipped.
std::vector<std::string> html_references(std::string_view html);

/// The targets of every url(...) and @import of a style sheet, in order. Comments are skipped.
std::vector<std::string> css_references(std::string_view css);

enum class Target {
  External,     // another site, or a scheme such as mailto: or data:
  SamePage,     // empty, or only a fragment
  Found,        // a file of the tree, or a directory that holds an index.html
  Missing,      // nothing there, or a directory without index.html
  OutsideSite,  // a relative address that climbs above the root of the tree
};

struct Resolution {
  Target target = Target::Missing;
  std::string path;  // the file it names, relative to the root ("posts/a/index.html"), when on the site
};

/// Where `reference`, found in the file `referring_file` (relative to `root`), leads. An address that
/// begins with "/" starts at the root; any other starts at the referring file's directory. The query and
/// the fragment are ignored and %XX escapes are decoded.
Resolution resolve_reference(const std::filesystem::path& root, std::string_view referring_file,
                             std::string_view reference);

struct BrokenReference {
  std::string file;       // the referring file, relative to the root
  std::string reference;  // as written
  std::string reason;

  bool operator==(const BrokenReference&) const = default;
};

struct LinkReport {
  std::size_t files = 0;       // HTML pages and style sheets read
  std::size_t references = 0;  // references that lead into the site
  std::vector<BrokenReference> broken;
};

/// Checks every .html, .htm and .css file below `root`, in path order.
LinkReport check_links(const std::filesystem::path& root);

}  // namespace tarnel::site_check
