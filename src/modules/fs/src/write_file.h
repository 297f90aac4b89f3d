#pragma once
// The steps of write_file, for callers that open relative to a directory they hold.

#include <string_view>

#include "system.h"

namespace tarnel::fs::detail {

/// openat, repeated after EINTR; O_CLOEXEC is added.
SystemResult<FileDescriptor> open_at(int directory, const char* path, int flags, mode_t mode = 0);

/// write_file for `path` relative to `directory` (AT_FDCWD for the working directory).
Status write_new_or_over(int directory, const char* path, std::string_view bytes);

/// The rest of write_file once `fd` is open for writing: cuts what an existing file held, then writes.
Status write_over(int fd, std::string_view bytes);

/// Writes every byte to an open file, failing with write_file's texts.
Status write_all(int fd, std::string_view bytes);

}  // namespace tarnel::fs::detail
