/*
 * Takes paths apart purely as text, without touching the file system. components() turns a path
 * into byte ranges, and the queries below it pick from these and return views into the caller's
 * string, which must outlive them. Repeated and trailing slashes therefore do not affect which
 * component is found, while join_path() works on the raw bytes alone.
 */
#include "tarnel/base/path.h"

#include <vector>

namespace tarnel {
namespace {

struct Component {
  std::size_t begin;
  std::size_t end;
  bool is_root;
};

// Splits a path into its components. Empty components and "." components after the first are dropped;
// a leading "/" becomes a root component.
std::vector<Component> components(std::string_view path) {
  std::vector<Component> out;
  std::size_t pos = 0;
  if (!path.empty() && path[0] == '/') {
    out.push_back({0, 1, true});
    while (pos < path.size() && path[pos] == '/') ++pos;
  }
  while (pos < path.size()) {
    std::size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(pos, end - pos);
    // A "." counts only at the very start: "./a" gives "." and "a", but "/./a" gives the root and
    // "a".
    const bool leading = out.empty() && pos == 0;
    if (!part.empty() && (part != "." || leading)) out.push_back({pos, end, false});
    pos = end;
    while (pos < path.size() && path[pos] == '/') ++pos;
  }
  return out;
}

std::string_view text_of(std::string_view path, const Component& c) { return path.substr(c.begin, c.end - c.begin); }

bool is_normal(std::string_view path, const Component& c) {
  const std::string_view text = text_of(path, c);
  return !c.is_root && text != "." && text != "..";
}

}  // namespace

std::string join_path(std::string_view path, std::string_view name) {
  if (!name.empty() && name.front() == '/') return std::string(name);
  std::string out;
  out.reserve(path.size() + 1 + name.size());
  out.append(path);
  if (!out.empty() && out.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

std::optional<std::string_view> last_component(std::string_view path) {
  const auto parts = components(path);
  if (parts.empty()) return std::nullopt;
  return text_of(path, parts.back());
}

std::optional<std::string_view> file_name(std::string_view path) {
  const auto parts = components(path);
  // The root, "." and ".." name no file, so "a/.." has none; "a/." still yields "a", because its
  // "." was dropped.
  if (parts.empty() || !is_normal(path, parts.back())) return std::nullopt;
  return text_of(path, parts.back());
}

std::optional<std::string_view> file_stem(std::string_view path) {
  const auto name = file_name(path);
  if (!name) return std::nullopt;
  const std::size_t dot = name->rfind('.');
  // A dot in front belongs to the name: ".profile" is all stem, and "a.tar.gz" has the stem
  // "a.tar".
  if (dot == std::string_view::npos || dot == 0) return name;
  return name->substr(0, dot);
}

std::optional<std::string_view> extension(std::string_view path) {
  const auto name = file_name(path);
  if (!name) return std::nullopt;
  const std::size_t dot = name->rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  // A name ending in a dot gives an empty extension, not nullopt.
  return name->substr(dot + 1);
}

std::optional<std::string_view> parent_path(std::string_view path) {
  const auto parts = components(path);
  if (parts.empty() || parts.back().is_root) return std::nullopt;
  // A single relative component has an empty parent, unlike "/" and "", which have none.
  if (parts.size() == 1) return std::string_view();
  return path.substr(0, parts[parts.size() - 2].end);
}

std::optional<std::string_view> strip_prefix(std::string_view path, std::string_view prefix) {
  const auto whole = components(path);
  const auto head = components(prefix);
  if (head.size() > whole.size()) return std::nullopt;
  for (std::size_t i = 0; i < head.size(); ++i) {
    // Whole components are compared, so "a" is no prefix of "ab/c", yet "a/b" is one of "a//b/c".
    if (whole[i].is_root != head[i].is_root || text_of(path, whole[i]) != text_of(prefix, head[i])) {
      return std::nullopt;
    }
  }
  if (head.size() == whole.size()) return std::string_view();
  // Slashes inside the rest stay and trailing ones go: "a/b//c/" without "a" is "b//c".
  return path.substr(whole[head.size()].begin, whole.back().end - whole[head.size()].begin);
}

}  // namespace tarnel
