#pragma once
// Completion, hover and navigation from the project itself: the context paths of a layout as the pages
// that use it fill them, the layout names of layouts/, the data files.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tarnel/site/pipeline.h"

namespace tarnel::lsp {

/// The protocol's kinds of completion item that are used here.
enum class ItemKind { Field = 5, Variable = 6, Module = 9, Keyword = 14, File = 17 };

struct CompletionItem {
  std::string label;
  ItemKind kind = ItemKind::Field;
  std::string detail;
  friend bool operator==(const CompletionItem&, const CompletionItem&) = default;
};

/// What the assistance reads of a project: its directory and the site as last read (or nothing).
/// Pages by the layout they name: indexes into the site's pages.
using PagesByLayout = std::unordered_map<std::string, std::vector<std::size_t>>;

struct ProjectFacts {
  std::string project_dir;
  const site::BuiltSite* site = nullptr;
  const PagesByLayout* by_layout = nullptr;  // when given, the pages of a layout are looked up there
};

/// The most pages using a layout whose values completion looks at (the first in walk order): enough for
/// every field any of them has in practice, and few enough to answer at once on a large site.
inline constexpr std::size_t kMostSampledPages = 2000;

/// The index of `site`'s pages by the layout their front matter names.
PagesByLayout index_pages_by_layout(const site::BuiltSite& site);

/// The items to offer at byte `offset` of the file `path` whose text is `text`.
std::vector<CompletionItem> complete(const ProjectFacts& project, const std::string& path, std::string_view text,
                                     std::size_t offset);

/// What to show on hovering at `offset` (markdown): in a layout, the context path there and its value for
/// one page using the layout; in a page, the title of the page a link leads to.
std::optional<std::string> hover(const ProjectFacts& project, const std::string& path, std::string_view text,
                                 std::size_t offset);

/// The file that the name at `offset` refers to: a layout name in a front matter or after `call`, a data
/// file after `data.`, the page or copied file of a link's address.
std::optional<std::string> definition(const ProjectFacts& project, const std::string& path, std::string_view text,
                                      std::size_t offset);

/// The content files of the pages that use the layout at `path` (at a layout file, or at a layout name
/// in a front matter), as the site was last read.
std::vector<std::string> layout_references(const ProjectFacts& project, const std::string& path, std::string_view text,
                                           std::size_t offset);

/// A symbol of a document: the keys of a VKD text's top level (a page's front matter included), a page's
/// headings, a layout's block tags. `kind` is the protocol's SymbolKind.
struct DocumentSymbol {
  std::string name;
  int kind = 0;
  std::size_t offset = 0;  // where it is in the text, and how many bytes
  std::size_t length = 0;
  friend bool operator==(const DocumentSymbol&, const DocumentSymbol&) = default;
};
std::vector<DocumentSymbol> document_symbols(const std::string& path, std::string_view text);

/// What a site address names: the page at that address, or a copied file (`page` null).
struct AddressTarget {
  std::string file;
  const site::PageInput* page = nullptr;
};
/// The page or copied file at the site address `address` ("/posts/hello", "/static/site.css"), as the
/// site was last read; nothing when neither provides it.
std::optional<AddressTarget> address_target(const ProjectFacts& project, std::string_view address);
/// The targets of several addresses at once, each in its place (one pass over the pages for all).
std::vector<std::optional<AddressTarget>> address_targets(const ProjectFacts& project,
                                                          const std::vector<std::string_view>& addresses);

/// The names of the layouts below the project's layouts/ ("blog/post" for layouts/blog/post.layout), sorted.
std::vector<std::string> layout_names(const std::string& project_dir);

}  // namespace tarnel::lsp
