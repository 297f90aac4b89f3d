#include "tarnel/serve/target.h"

#include <optional>

namespace tarnel::serve {
namespace {

std::optional<int> hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

Result<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    const auto high = i + 2 < text.size() ? hex_digit(text[i + 1]) : std::nullopt;
    const auto low = i + 2 < text.size() ? hex_digit(text[i + 2]) : std::nullopt;
    if (!high || !low) return fail("bad percent escape");
    out += static_cast<char>(*high * 16 + *low);
    i += 2;
  }
  return out;
}

}  // namespace

Result<Target> decode_target(std::string_view target) {
  if (!target.starts_with('/')) return fail("not an origin-form target");
  target = target.substr(0, target.find_first_of("?#"));
  auto path = percent_decode(target);
  if (!path) return path.take_failure();
  if (path->find('\0') != std::string::npos) return fail("NUL in path");

  Target result;
  std::size_t start = 0;
  while (start <= path->size()) {
    std::size_t end = path->find('/', start);
    if (end == std::string::npos) end = path->size();
    const std::string_view part = std::string_view(*path).substr(start, end - start);
    if (part == "..") return fail("\"..\" in path");
    if (!part.empty() && part != ".") {
      if (!result.key.empty()) result.key += '/';
      result.key += part;
    }
    start = end + 1;
  }
  result.directory = path->ends_with('/') || path->ends_with("/.");
  return result;
}

bool is_document(const Target& target) {
  if (target.directory || target.key.empty()) return true;
  const std::size_t slash = target.key.rfind('/');
  const std::string_view last = std::string_view(target.key).substr(slash == std::string::npos ? 0 : slash + 1);
  const std::size_t dot = last.rfind('.');
  return dot == std::string_view::npos || dot == 0 || last.substr(dot) == ".html";
}

}  // namespace tarnel::serve
