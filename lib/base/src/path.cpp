/*
 * Splits paths into components purely as text, without asking the file system, so ".." is kept as
 * it stands and links play no part. Components walks a path from the front, tail_of runs that walk
 * to the end and keeps the last two components, and the name, stem, extension and parent functions
 * cut their answers from that tail. strip_prefix runs two walks side by side instead. Views
 * returned here point into the caller's path, so its bytes must outlive them.
 */
#include "tarnel/path.h"


namespace tarnel {

std::optional<std::string> c_path(std::string_view path) {
  // A C string ends at its first NUL, so a path holding one would name a different file; it gives
  // nothing instead.
  if (path.find('\0') != std::string_view::npos) return std::nullopt;
  return std::string(path);
}
namespace {

struct Component {
  std::size_t begin;
  std::size_t end;
  bool is_root;
};

// Walks a path's components from the front without allocating. Empty components and "." components
// after the first are skipped; a leading "/" is a root component.
class Components {
 public:
  explicit Components(std::string_view path) : path_(path) {}

  bool next(Component& out) {
    // The root is reported once: skipping the slashes moves pos_ past 0. "//" is therefore a
    // single root spanning one byte.
    if (pos_ == 0 && !path_.empty() && path_[0] == '/') {
      out = {0, 1, true};
      skip_separators();
      first_ = false;
      return true;
    }
    while (pos_ < path_.size()) {
      std::size_t end = path_.find('/', pos_);
      if (end == std::string_view::npos) end = path_.size();
      const std::size_t begin = pos_;
      const std::string_view part = path_.substr(begin, end - begin);
      // "./a" keeps its first ".", while "a/./b" and "/./a" drop theirs because first_ is already
      // false by then.
      const bool leading = first_ && begin == 0;
      pos_ = end;
      // Each step ends on a non-slash or at the end, so the next part can't be empty.
      skip_separators();
      first_ = false;
      if (part != "." || leading) {
        out = {begin, end, false};
        return true;
      }
    }
    return false;
  }

 private:
  void skip_separators() {
    while (pos_ < path_.size() && path_[pos_] == '/') ++pos_;
  }

  std::string_view path_;
  std::size_t pos_ = 0;
  bool first_ = true;
};

// The last two components of a path (the last in `last`, the one before it in `before`).
struct Tail {
  std::optional<Component> before;
  std::optional<Component> last;
};

Tail tail_of(std::string_view path) {
  Tail tail;
  Components parts(path);
  Component c{};
  while (parts.next(c)) {
    // Shifting before storing leaves the final two: "site/posts/." ends with "site" and "posts".
    tail.before = tail.last;
    tail.last = c;
  }
  return tail;
}

std::string_view text_of(std::string_view path, const Component& c) { return path.substr(c.begin, c.end - c.begin); }

bool is_normal(std::string_view path, const Component& c) {
  const std::string_view text = text_of(path, c);
  return !c.is_root && text != "." && text != "..";
}

}  // namespace

std::string join_path(std::string_view path, std::string_view name) {
  // An absolute name replaces the path altogether.
  if (!name.empty() && name.front() == '/') return std::string(name);
  std::string out;
  out.reserve(path.size() + 1 + name.size());
  out.append(path);
  // The slash is added even for an empty name, so "site" and "" give "site/"; an empty path gets
  // none, which would turn the name absolute.
  if (!out.empty() && out.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

std::optional<std::string_view> last_component(std::string_view path) {
  const Tail tail = tail_of(path);
  if (!tail.last) return std::nullopt;
  return text_of(path, *tail.last);
}

std::optional<std::string_view> file_name(std::string_view path) {
  const Tail tail = tail_of(path);
  if (!tail.last || !is_normal(path, *tail.last)) return std::nullopt;
  return text_of(path, *tail.last);
}

std::optional<std::string_view> file_stem(std::string_view path) {
  const auto name = file_name(path);
  if (!name) return std::nullopt;
  const std::size_t dot = name->rfind('.');
  // A dot at index 0 marks a hidden name, not an extension: ".hidden" is all stem, while
  // "a.tar.gz" splits at the last dot into "a.tar" and "gz".
  if (dot == std::string_view::npos || dot == 0) return name;
  return name->substr(0, dot);
}

std::optional<std::string_view> extension(std::string_view path) {
  const auto name = file_name(path);
  if (!name) return std::nullopt;
  const std::size_t dot = name->rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name->substr(dot + 1);
}

std::optional<std::string_view> parent_path(std::string_view path) {
  const Tail tail = tail_of(path);
  if (!tail.last || tail.last->is_root) return std::nullopt;
  // A single component has an empty parent, which differs from the missing parent of "" and "/".
  if (!tail.before) return std::string_view();
  return path.substr(0, tail.before->end);
}

std::optional<std::string_view> strip_prefix(std::string_view path, std::string_view prefix) {
  Components whole(path);
  Components head(prefix);
  Component w{};
  Component h{};
  // w stays one component ahead of the prefix, so when the prefix runs out it already holds the
  // first component of the rest.
  bool have_w = whole.next(w);
  while (head.next(h)) {
    if (!have_w || w.is_root != h.is_root || text_of(path, w) != text_of(prefix, h)) return std::nullopt;
    have_w = whole.next(w);
  }
  if (!have_w) return std::string_view();
  // The rest is one slice of the original, so inner doubled slashes stay and trailing ones go:
  // "site/a//b/" without "site" is "a//b".
  const std::size_t begin = w.begin;
  std::size_t end = w.end;
  while (whole.next(w)) end = w.end;
  return path.substr(begin, end - begin);
}

}  // namespace tarnel
