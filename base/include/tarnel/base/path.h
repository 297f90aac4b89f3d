#pragma once
// The program's one way of building paths from parts. It never normalises: "." and ".." stay
// as written, so every message prints a path exactly as it was built.

#include <string>
#include <string_view>

namespace tarnel {

/// Joins `name` onto `path`: an absolute name replaces the path; otherwise a "/" goes between the
/// two unless the path is empty or already ends with "/".
std::string join_path(std::string_view path, std::string_view name);

}  // namespace tarnel
