#pragma once
// Request targets: the path part of "GET /posts/a%20b/?x=1 HTTP/1.1" turned into a key of the output tree.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnel/result.h"

namespace tarnel::serve {

/// A decoded request path: the components below the output directory joined by "/" ("" for "/"), and
/// whether the path ended with "/".
struct Target {
  std::string key;
  bool directory = false;
  friend bool operator==(const Target&, const Target&) = default;
};

/// Decodes the path of a request target once: the query and fragment are cut off, "%XX" escapes become
/// bytes, empty and "." components go. Fails (a bad request) for a target that does not begin with "/",
/// a "%" without two hexadecimal digits, a NUL or a ".." component after decoding.
Result<Target> decode_target(std::string_view target);

/// A request target taken apart: "http://HOST:PORT/a?b" (the absolute form) has the authority
/// "HOST:PORT" and the path "/a?b"; "/a?b" (the origin form) has no authority and is the path.
struct RequestTarget {
  std::optional<std::string_view> authority;
  std::string path;
};
/// Fails for a target of neither form, or an absolute one whose scheme is not http.
Result<RequestTarget> split_target(std::string_view target);

/// The host of a Host header's value or of an authority: lower-cased, without the port, an IPv6 address
/// with its brackets. Nothing when it is no host and port.
std::optional<std::string> host_of(std::string_view authority);
/// Whether a request for `host` (as host_of gives it) is answered: an IP address, "localhost", a name
/// under ".localhost", or one of `allowed` (compared as host_of gives them). Any other name could be a
/// web site's own, made to point at this machine (DNS rebinding).
bool host_allowed(std::string_view host, const std::vector<std::string>& allowed);
/// Whether an Origin header's value is "http://HOST[:PORT]" with a host allowed as above.
bool origin_allowed(std::string_view origin, const std::vector<std::string>& allowed);

/// Whether the address asks for a document rather than a file: it ends with "/", names an ".html" file
/// or its last component has no extension.
bool is_document(const Target& target);

}  // namespace tarnel::serve
