#pragma once
// Request targets: the path part of "GET /posts/a%20b/?x=1 HTTP/1.1" turned into a key of the output tree.

#include <string>
#include <string_view>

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

/// Whether the address asks for a document rather than a file: it ends with "/", names an ".html" file
/// or its last component has no extension.
bool is_document(const Target& target);

}  // namespace tarnel::serve
