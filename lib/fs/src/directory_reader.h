#pragma once
// Reads one directory whole and closes it at once, so that walking a tree never holds one open
// descriptor per level.

#include <sys/types.h>

#include <string_view>
#include <vector>

#include "system.h"
#include "tarnel/fs/directory.h"

namespace tarnel::fs::detail {

/// The entries of one directory in the system's order, without "." and "..". With `follow_link`
/// false, a path that is a symbolic link fails (ELOOP/ENOTDIR) instead of being entered.
SystemResult<std::vector<DirectoryEntry>> read_directory(std::string_view path, bool follow_link);

/// The entry type of a file mode (`st_mode`), as a listing gives it.
EntryType type_of_mode(mode_t mode);

}  // namespace tarnel::fs::detail
