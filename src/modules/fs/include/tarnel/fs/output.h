#pragma once
// Output primitives: creating directories, writing whole files and removing trees. Failures are the
// system's text ("Permission denied (os error 13)") or one of the fixed texts
// "failed to write whole buffer" and "file name contained an unexpected NUL byte".

#include <string_view>

#include "tarnel/base/result.h"

namespace tarnel::fs {

/// Creates `path` and every missing directory above it (mode 0777 before the umask). Directories
/// that exist are fine. Costs one mkdir per new directory when the parent exists.
Status create_directory_all(std::string_view path);

/// Creates `path` (mode 0666 before the umask) or writes over the file there, which then holds exactly
/// `bytes`. A write that fails midway leaves a beginning of `bytes`, never bytes of the old text.
Status write_file(std::string_view path, std::string_view bytes);

/// Removes `path` and everything below it. Links are removed, never followed, also when `path`
/// itself is one. Whatever was removed before a failure stays removed.
Status remove_tree(std::string_view path);

}  // namespace tarnel::fs
