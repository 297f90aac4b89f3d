#pragma once
// Whole-file reading. Files are read in one go and closed at once.

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "tarnel/result.h"

namespace tarnel {

/// Reads a whole file. Fails with the system's text ("No such file or directory (os error 2)"),
/// or "file name contained an unexpected NUL byte" for a path holding a NUL.
Result<std::string> read_file(std::string_view path);

/// Reads a whole file that must be UTF-8; other bytes fail with "stream did not contain valid UTF-8".
Result<std::string> read_text_file(std::string_view path);

/// Like read_text_file, into `out`, reusing its memory: for reading many files one after the other.
/// When `opened` is given and the file could be opened, it receives the opened file's status. When `link`
/// is given, it receives the status of the path itself if that is a symbolic link, and zeros otherwise.
Status read_text_file_into(std::string_view path, std::string& out, struct stat* opened = nullptr,
                           struct stat* link = nullptr);

}  // namespace tarnel
