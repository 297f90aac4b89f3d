#pragma once
// One level of a directory: its entry names in the order the system lists them.

#include <string>
#include <string_view>
#include <vector>

#include "tarnel/result.h"

namespace tarnel::fs {

/// The type of a directory entry as the directory itself records it; links are not followed.
enum class EntryType {
  Directory,
  File,     // a regular file
  Symlink,
  Other,    // fifo, socket, device
  Unknown,  // the type could not be learnt: the entry went while its directory was read
};

/// The type's name as written in code ("Directory").
const char* entry_type_name(EntryType type);

struct DirectoryEntry {
  std::string name;  // bytes as stored; not necessarily UTF-8
  EntryType type = EntryType::Unknown;
};

/// Lists one directory (following a link given as the path). "." and ".." are never listed and
/// nothing is sorted. Where the file system records no types, each entry's type is asked for while the
/// directory is open (fstatat, links not followed), so every caller sees the same types. The directory is read whole and closed before this returns. Fails with the
/// system's text ("No such file or directory (os error 2)") or
/// "file name contained an unexpected NUL byte".
Result<std::vector<DirectoryEntry>> list_directory(std::string_view path);

}  // namespace tarnel::fs
