#include "tarnel/lsp/warnings.h"

#include "pellum/pellum.h"
#include "tarnel/content/content.h"

namespace tarnel::lsp {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The addresses of the links and images of one line, as spans of the line.
std::vector<site::TextSpan> addresses_in(std::string_view line) {
  std::vector<site::TextSpan> found;
  for (std::size_t start = line.find(">("); start != std::string_view::npos; start = line.find(">(", start + 2)) {
    if (start + 3 >= line.size() || (line[start + 2] != '%' && line[start + 2] != '$')) continue;
    const std::size_t brackets = line[start + 2] == '%' ? 3 : 2;
    std::size_t cursor = start + 3;
    for (std::size_t i = 0; i < brackets; ++i) {
      if (cursor >= line.size() || line[cursor] != '[') break;
      const std::size_t close = line.find(']', cursor);
      if (close == std::string_view::npos) break;
      if (i + 1 == brackets) found.push_back({cursor + 1, close - cursor - 1});
      cursor = close + 1;
    }
  }
  return found;
}

}  // namespace

std::vector<Warning> page_warnings(const ProjectFacts& project, std::string_view page_text) {
  std::vector<Warning> warnings;
  const auto pieces = content::split_content(page_text);
  if (!pieces || !pieces->body || pellum::pellum_failure_offset(*pieces->body)) return warnings;
  const std::string_view body = *pieces->body;
  const std::size_t base = static_cast<std::size_t>(body.data() - page_text.data());
  std::vector<std::string_view> addresses;    // the site addresses of the links and images
  std::vector<std::size_t> address_warnings;  // the place of each one's warning among `warnings`
  for (std::size_t start = 0; start < body.size();) {
    std::size_t end = start;
    while (end < body.size() && body[end] != '\n' && body[end] != '\r') ++end;
    const std::string_view line = body.substr(start, end - start);
    // A "#" after the line's text: the rest of the line is a comment. At the start of a line it is one.
    const std::size_t hash = line.find('#');
    std::size_t first = 0;
    while (first < line.size() && is_blank(line[first])) ++first;
    if (hash != std::string_view::npos && hash > first) {
      warnings.push_back({{base + start + hash, line.size() - hash},
                          "comment-in-text",
                          "\"#\" starts a comment: the rest of the line is left out of the page (write \"&num;\" for the character)",
                          "&num;"});
    }
    // Links and images to an address of the site that nothing provides (before a comment only).
    const std::string_view shown = line.substr(0, hash == std::string_view::npos ? line.size() : hash);
    // Each is looked up once the body is read, all of them at once; its warning waits in its place.
    for (const site::TextSpan& address : addresses_in(shown)) {
      const std::string_view text = shown.substr(address.offset, address.length);
      if (!text.starts_with("/") || text.starts_with("//") || !project.site) continue;
      addresses.push_back(text);
      address_warnings.push_back(warnings.size());
      warnings.push_back({{base + start + address.offset, address.length},
                          "unknown-address",
                          "no page and no copied file is at the address \"" + std::string(text) + "\"",
                          std::nullopt});
    }
    start = end;
    while (start < body.size() && (body[start] == '\n' || body[start] == '\r')) ++start;
  }
  if (addresses.empty()) return warnings;
  const auto targets = address_targets(project, addresses);
  std::vector<bool> provided(warnings.size(), false);
  for (std::size_t i = 0; i < targets.size(); ++i) provided[address_warnings[i]] = targets[i].has_value();
  std::vector<Warning> kept;
  kept.reserve(warnings.size());
  for (std::size_t i = 0; i < warnings.size(); ++i) {
    if (!provided[i]) kept.push_back(std::move(warnings[i]));
  }
  return kept;
}

}  // namespace tarnel::lsp
