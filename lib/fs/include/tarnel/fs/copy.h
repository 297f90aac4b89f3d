#pragma once
// Copying configured files and directory trees into the output directory. Nothing is ever
// overwritten: a destination that exists is a failure.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "tarnel/result.h"
#include "tarnel/fs/fs_error.h"

namespace tarnel::fs {

/// Copies the regular file `source` to `destination` (bytes and permission bits) and returns the
/// number of bytes copied. Fails with NotFound for a missing source, NotAFile for something that is
/// not a regular file, AlreadyExists "Path "{}" exists" for an existing destination, and the
/// system's failure otherwise.
Result<std::uint64_t, FsError> copy_file(std::string_view source, std::string_view destination);

/// Copies the directory `source` with its whole tree into `destination`, under the source's last
/// name component ("assets/" lands in "dist/assets"). The destination itself must exist; the tree
/// is listed completely before anything is created. Returns the number of bytes copied.
Result<std::uint64_t, FsError> copy_directory(std::string_view source, std::string_view destination);

/// Copies each source, in order, into the directory `destination`: a directory with
/// copy_directory, anything else with copy_file under its final name. A source whose final name is
/// not UTF-8 is skipped. Stops at the first failure; returns the total number of bytes copied.
Result<std::uint64_t, FsError> copy_paths(std::span<const std::string> sources, std::string_view destination);

}  // namespace tarnel::fs
