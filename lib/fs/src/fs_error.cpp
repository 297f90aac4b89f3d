/*
 * Turns system error numbers into the layer's errors and gives each kind its name. Five numbers
 * map to four kinds of their own and carry the system's text as the message. Any other number
 * becomes Io, whose message is a fixed sentence while the system's text moves to the cause.
 */
#include "tarnel/fs/fs_error.h"

#include <cerrno>

#include "tarnel/os_error.h"

namespace tarnel::fs {
namespace {

constexpr const char* kIoMessage = "Io error. Look inside err_kind for more details.";

}  // namespace

const char* fs_error_kind_name(FsErrorKind kind) {
  switch (kind) {
    case FsErrorKind::NotFound: return "NotFound";
    case FsErrorKind::PermissionDenied: return "PermissionDenied";
    case FsErrorKind::AlreadyExists: return "AlreadyExists";
    case FsErrorKind::Interrupted: return "Interrupted";
    case FsErrorKind::NotADirectory: return "NotADirectory";
    case FsErrorKind::NotAFile: return "NotAFile";
    case FsErrorKind::BadFileName: return "BadFileName";
    case FsErrorKind::BadPath: return "BadPath";
    case FsErrorKind::Io: return "Io";
    case FsErrorKind::PrefixMismatch: return "PrefixMismatch";
    case FsErrorKind::Other: return "Other";
  }
  return "Other";
}

FsError fs_error_from_os(int error_number) {
  FsErrorKind kind;
  switch (error_number) {
    case EPERM:
    case EACCES: kind = FsErrorKind::PermissionDenied; break;
    case ENOENT: kind = FsErrorKind::NotFound; break;
    case EINTR: kind = FsErrorKind::Interrupted; break;
    case EEXIST: kind = FsErrorKind::AlreadyExists; break;
    // ENOTDIR lands here as well, so it gives Io, not NotADirectory, with the number kept beside
    // the text.
    default: return FsError{kIoMessage, FsErrorKind::Io, error_number, os_error_text(error_number)};
  }
  return FsError{os_error_text(error_number), kind, std::nullopt, {}};
}

// For a failure that has no error number, such as a NUL byte found in a path before the system is
// called.
FsError fs_error_from_io_failure(std::string text) {
  return FsError{kIoMessage, FsErrorKind::Io, std::nullopt, std::move(text)};
}

}  // namespace tarnel::fs
