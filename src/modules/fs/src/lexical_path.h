#pragma once
// Lexical path components. Repeated separators and a trailing separator are ignored, and so are "."
// components except a leading one: "assets/", "assets//" and "assets/." all end in "assets".

#include <optional>
#include <string_view>

namespace tarnel::fs::detail {

/// The last component: a name, "/" for the root, "." (only as the leading one) or "..".
/// Nothing for a path without components ("").
std::optional<std::string_view> last_component(std::string_view path);

/// The last component when it is a normal name; nothing for "/", ".", ".." or "".
std::optional<std::string_view> final_name(std::string_view path);

/// The path without its last component and the separators before it: "a/b/" -> "a", "a" -> "",
/// "/a" -> "/". Nothing for the root or a path without components.
std::optional<std::string_view> parent_path(std::string_view path);

}  // namespace tarnel::fs::detail
