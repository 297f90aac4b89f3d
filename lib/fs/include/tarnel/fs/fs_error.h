#pragma once
// FsError: the one failure value of the file-system layer. Its message is complete and user-facing;
// the site builder shows it after its own prefix and never looks inside.

#include <optional>
#include <string>

namespace tarnel::fs {

enum class FsErrorKind {
  NotFound,          // the source is missing or not accessible; ENOENT
  PermissionDenied,  // EPERM, EACCES
  AlreadyExists,     // the copy destination exists; EEXIST
  Interrupted,       // EINTR
  NotADirectory,     // a directory copy of something else, or of a path without components
  NotAFile,          // a file copy of something that is not a regular file
  BadFileName,       // a source without a final name
  BadPath,           // a path to be listed is not valid UTF-8
  Io,                // any other system failure; `cause` tells which
  PrefixMismatch,    // a listed path does not begin with the directory it was listed from
  Other,
};

/// The kind's name as written in code ("NotFound").
const char* fs_error_kind_name(FsErrorKind kind);

struct FsError {
  std::string message;
  FsErrorKind kind = FsErrorKind::Other;
  /// For kind Io: the system's error number, when the failure had one.
  std::optional<int> os_error;
  /// For kind Io: the text of the failure it came from ("No space left on device (os error 28)",
  /// "failed to write whole buffer"); the message itself is a fixed text.
  std::string cause;

  /// The text shown to the user: exactly the message.
  const std::string& display() const { return message; }
};

/// The error for a failed system call: EPERM/EACCES, ENOENT, EINTR and EEXIST get their own kind and
/// the system's text as message; every other number becomes Io with the fixed message
/// "Io error. Look inside err_kind for more details.".
FsError fs_error_from_os(int error_number);

/// The error for a failure the layer detects itself and that has no kind of its own (a write that
/// accepts no bytes, a path holding a NUL): Io with the fixed message, `text` as cause.
FsError fs_error_from_io_failure(std::string text);

}  // namespace tarnel::fs
