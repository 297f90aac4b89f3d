/*
 * Splits paths by their text alone, without asking the file system. One forward scan finds the
 * last component and its offset; the public functions differ in which results they refuse and in
 * which side of that offset they return. The views point into the caller's text, which must
 * outlive them.
 */
#include "lexical_path.h"

namespace tarnel::fs::detail {
namespace {

struct Component {
  std::string_view text;
  std::size_t start = 0;
  bool is_root = false;
};

std::optional<Component> find_last_component(std::string_view path) {
  std::optional<Component> last;
  std::size_t pos = 0;
  if (!path.empty() && path[0] == '/') {
    last = Component{path.substr(0, 1), 0, true};
  } else if (!path.empty() && path[0] == '.' && (path.size() == 1 || path[1] == '/')) {
    // Only a leading "." counts as a component; "a/./b" is "a/b".
    last = Component{path.substr(0, 1), 0, false};
    pos = 1;
  }
  while (pos < path.size()) {
    while (pos < path.size() && path[pos] == '/') ++pos;
    const std::size_t start = pos;
    while (pos < path.size() && path[pos] != '/') ++pos;
    const std::string_view segment = path.substr(start, pos - start);
    // For "assets/." the final "." is passed over, so `last` still holds "assets" with start 0.
    if (!segment.empty() && segment != ".") last = Component{segment, start, false};
  }
  return last;
}

}  // namespace

std::optional<std::string_view> last_component(std::string_view path) {
  const auto last = find_last_component(path);
  if (!last) return std::nullopt;
  return last->text;
}

std::optional<std::string_view> final_name(std::string_view path) {
  const auto last = find_last_component(path);
  if (!last || last->is_root || last->text == "." || last->text == "..") return std::nullopt;
  return last->text;
}

std::optional<std::string_view> parent_path(std::string_view path) {
  const auto last = find_last_component(path);
  if (!last || last->is_root) return std::nullopt;
  // For "a//b/" the cut at offset 3 leaves "a//", then "a". The size test keeps the "/" of "/a".
  std::string_view parent = path.substr(0, last->start);
  while (parent.size() > 1 && parent.back() == '/') parent.remove_suffix(1);
  return parent;
}

}  // namespace tarnel::fs::detail
