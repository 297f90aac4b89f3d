/*
 * Takes apart the targets, authorities and origins that come with HTTP requests, and decides which
 * hosts are accepted. A raw target can go through split_target, which separates an authority from
 * the path, and decode_target then turns an origin-form path into a slash-separated key. Host
 * checks rest on host_of, which reduces an authority to a lowercase host without its port. Nothing
 * here keeps state, and malformed input comes back as a failure, an empty optional or false.
 */
#include "tarnel/serve/target.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <optional>

namespace tarnel::serve {
namespace {

std::optional<int> hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

// Decodes in a single pass: "%41" becomes 4 * 16 + 1 = 65, "A", while "%2541" becomes "%41" and is
// not decoded again.
Result<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must lie inside the text: "%4" has size 2, so 0 + 2 < 2 fails and the escape is
    // refused instead of being read past the end.
    const auto high = i + 2 < text.size() ? hex_digit(text[i + 1]) : std::nullopt;
    const auto low = i + 2 < text.size() ? hex_digit(text[i + 2]) : std::nullopt;
    if (!high || !low) return fail("bad percent escape");
    out += static_cast<char>(*high * 16 + *low);
    i += 2;
  }
  return out;
}

// Only the text is lowercased, so the prefix must be given in lowercase or it can never match.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return a == static_cast<char>(std::tolower(static_cast<unsigned char>(b)));
         });
}

bool is_ipv4(const std::string& text) {
  in_addr address{};
  return ::inet_pton(AF_INET, text.c_str(), &address) == 1;
}

bool is_ipv6(const std::string& text) {
  in6_addr address{};
  return ::inet_pton(AF_INET6, text.c_str(), &address) == 1;
}

}  // namespace

Result<RequestTarget> split_target(std::string_view target) {
  if (target.starts_with('/')) return RequestTarget{std::nullopt, std::string(target)};
  constexpr std::string_view kScheme = "http://";
  if (!starts_with_ignoring_case(target, kScheme)) return fail("not an origin-form or http absolute-form target");
  target.remove_prefix(kScheme.size());
  // Without a delimiter, find_first_of gives npos, and min turns that into the full length,
  // leaving an empty path.
  const std::size_t end = std::min(target.find_first_of("/?#"), target.size());
  RequestTarget parts{target.substr(0, end), std::string(target.substr(end))};
  if (parts.authority->empty()) return fail("no host in the target");
  if (!parts.path.starts_with('/')) parts.path.insert(0, 1, '/');
  return parts;
}

std::optional<std::string> host_of(std::string_view authority) {
  std::string host;
  std::string_view port;
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    // For "[::1]:80", close is 4, so the address checked is the 3 characters "::1"; the brackets
    // stay in the returned host.
    if (close == std::string_view::npos || !is_ipv6(std::string(authority.substr(1, close - 1)))) return std::nullopt;
    host = authority.substr(0, close + 1);
    port = authority.substr(close + 1);
    if (!port.empty() && !port.starts_with(':')) return std::nullopt;
  } else {
    // The first colon ends the host, so an IPv6 address without brackets fails: the rest of "::1"
    // is not all digits, and its host is empty.
    const std::size_t colon = authority.find(':');
    host = authority.substr(0, colon);
    if (colon != std::string_view::npos) port = authority.substr(colon);
  }
  // Drops the colon. A bare trailing colon leaves an empty port, which all_of accepts, so
  // "box.lan:" gives "box.lan".
  if (!port.empty()) port.remove_prefix(1);
  if (host.empty() || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  for (char& c : host) {
    const auto byte = static_cast<unsigned char>(c);
    // The characters of a registered name, an IPv4 address or a bracketed IPv6 one; not "@" (user
    // information), "%" or anything outside printable ASCII.
    if (!std::isalnum(byte) && std::string_view("-._~!$&'()*+,;=[]:").find(c) == std::string_view::npos) {
      return std::nullopt;
    }
    c = static_cast<char>(std::tolower(byte));
  }
  return host;
}

// Expects a host already normalised by host_of, since the comparisons are case-sensitive.
bool host_allowed(std::string_view host, const std::vector<std::string>& allowed) {
  if (host == "localhost" || host.ends_with(".localhost")) return true;
  if (host.starts_with('[') || is_ipv4(std::string(host))) return true;  // host_of checked the brackets' address
  // Entries are normalised the same way, so "Other:8080" admits "other" whatever the port; an
  // entry that host_of refuses is nullopt and equals no host.
  return std::any_of(allowed.begin(), allowed.end(), [&](const std::string& name) { return host_of(name) == host; });
}

bool origin_allowed(std::string_view origin, const std::vector<std::string>& allowed) {
  constexpr std::string_view kScheme = "http://";
  if (!starts_with_ignoring_case(origin, kScheme)) return false;  // "null", another scheme
  const auto host = host_of(origin.substr(kScheme.size()));
  return host && host_allowed(*host, allowed);
}

Result<Target> decode_target(std::string_view target) {
  if (!target.starts_with('/')) return fail("not an origin-form target");
  // The query is cut before decoding, so an escaped "%3F" stays part of the path.
  target = target.substr(0, target.find_first_of("?#"));
  auto path = percent_decode(target);
  if (!path) return path.take_failure();
  if (path->find('\0') != std::string::npos) return fail("NUL in path");

  Target result;
  std::size_t start = 0;
  // Splitting the decoded text means "%2e%2e" and "%2F" are seen as ".." and "/". Empty and "."
  // parts are dropped: "/a//./b/" gives the key "a/b".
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
  // The key has lost any trailing slash, so this flag is what still tells "/a/" from "/a".
  result.directory = path->ends_with('/') || path->ends_with("/.");
  return result;
}

bool is_document(const Target& target) {
  if (target.directory || target.key.empty()) return true;
  const std::size_t slash = target.key.rfind('/');
  const std::string_view last = std::string_view(target.key).substr(slash == std::string::npos ? 0 : slash + 1);
  const std::size_t dot = last.rfind('.');
  // A name without an extension counts as a document, and so does one whose only dot comes first;
  // "page.v2" does not, because its last dot starts ".v2".
  return dot == std::string_view::npos || dot == 0 || last.substr(dot) == ".html";
}

}  // namespace tarnel::serve
