#pragma once
// Thin helpers over the system calls the layer makes: owned descriptors, NUL-checked path texts,
// and one failure value that either carries an error number or a fixed text.

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>

#include "tarnel/descriptor.h"
#include "tarnel/os_error.h"
#include "tarnel/path.h"
#include "tarnel/result.h"
#include "tarnel/fs/fs_error.h"

namespace tarnel::fs::detail {

/// A failed system step: an error number, or (number 0) a failure found before calling the system.
struct SystemFailure {
  int error_number = 0;
  const char* fixed_text = "";

  std::string text() const { return error_number != 0 ? os_error_text(error_number) : std::string(fixed_text); }
  FsError to_fs_error() const {
    return error_number != 0 ? fs_error_from_os(error_number) : fs_error_from_io_failure(fixed_text);
  }
};

template <class T>
using SystemResult = Result<T, SystemFailure>;

inline Failure<SystemFailure> system_failure(int error_number) { return {SystemFailure{error_number, ""}}; }
inline Failure<SystemFailure> nul_in_path() { return {SystemFailure{0, kNulInPathText}}; }

using tarnel::FileDescriptor;

/// The status of a path, following links (`stat`) or not (`lstat`).
SystemResult<struct stat> status_of(std::string_view path, bool follow_links);

/// Opens a path, repeating the call after EINTR.
SystemResult<FileDescriptor> open_path(std::string_view path, int flags, mode_t mode = 0);

}  // namespace tarnel::fs::detail
