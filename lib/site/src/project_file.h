#pragma once
// Reading the project's own files: the configuration and the layouts.

#include <string>
#include <string_view>

#include "tarnel/error.h"
#include "tarnel/site/file_source.h"

namespace tarnel::site {

/// Reads a whole project file as UTF-8 text. A named pipe, a device or a socket is refused with "The
/// path "{}" is not a regular file." before it is opened: reading one would wait for a writer forever or,
/// for a device such as /dev/zero, never end. Every other failure is an I/O error with the system's text.
/// `stamp`, when given, receives the file's stamp as read.
TarnelResult<std::string> read_project_text(std::string_view path, FileSource& files = disk_files(),
                                            std::optional<FileStamp>* stamp = nullptr);

}  // namespace tarnel::site
