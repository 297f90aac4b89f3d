#pragma once
// Path checks. They follow symbolic links and never fail: a path whose status cannot be read
// (missing, a parent without permission, a dangling link, a NUL inside) is simply not there.

#include <string_view>

namespace tarnel::fs {

/// True when the status of the path can be read.
bool path_exists(std::string_view path);

/// True when the status can be read and says directory.
bool is_directory(std::string_view path);

/// True when the status can be read and says regular file.
bool is_file(std::string_view path);

}  // namespace tarnel::fs
