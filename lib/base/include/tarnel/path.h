#pragma once
// Paths as text. Building a path (join_path) never normalises: "." and ".." stay as written, so every
// message prints a path exactly as it was built. Taking a path apart follows the usual component rules:
// repeated separators and "." components other than a leading one are ignored, a trailing separator does
// not count, and a leading "/" is the root.

#include <optional>
#include <string>
#include <string_view>

namespace tarnel {

/// The text for a path holding a NUL byte, which would cut it short as a C string.
inline constexpr const char* kNulInPathText = "file name contained an unexpected NUL byte";

/// The path as a C string for a system call, or nothing when it holds a NUL.
std::optional<std::string> c_path(std::string_view path);

/// Joins `name` onto `path`: an absolute name replaces the path; otherwise a "/" goes between the
/// two unless the path is empty or already ends with "/".
std::string join_path(std::string_view path, std::string_view name);

/// The last component: a name, "/" for the root, "." (only as a leading component) or "..". Nothing for "".
std::optional<std::string_view> last_component(std::string_view path);

/// The last component when it is a normal name; nothing for "", "/", or a path ending in "." or "..".
std::optional<std::string_view> file_name(std::string_view path);

/// The file name without its last extension (".bashrc" is all stem); nothing without a file name.
std::optional<std::string_view> file_stem(std::string_view path);

/// The part of the file name after its last "."; nothing when the name has no "." or only a leading one.
/// "name." has the empty extension.
std::optional<std::string_view> extension(std::string_view path);

/// The path without its last component, as written ("posts" for "posts/a.epellum", "" for "a.epellum");
/// nothing for "" and "/".
std::optional<std::string_view> parent_path(std::string_view path);

/// What remains of `path` after the components of `prefix`, compared component by component ("site" and
/// "site/" are the same prefix); "" when nothing remains; nothing when `prefix` is not a prefix of `path`.
std::optional<std::string_view> strip_prefix(std::string_view path, std::string_view prefix);

}  // namespace tarnel
