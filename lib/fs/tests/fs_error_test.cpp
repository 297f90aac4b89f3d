/*
 * Checks how system error numbers and plain failure texts become an FsError with a kind, a message
 * and a cause. The tests call the conversion functions directly and touch no files.
 */
#include "tarnel/fs/fs_error.h"

#include <gtest/gtest.h>

namespace tarnel::fs {
namespace {

// Numbers 1 and 13 share PermissionDenied, while 2, 4 and 17 have a kind each; 28, 40 and 20 stand
// for the rest, which become Io.
TEST(FsErrorFromOs, GivesFiveNumbersTheirKindAndEveryOtherTheFixedIoMessage) {
  struct Case {
    int error_number;
    FsErrorKind kind;
    const char* message;
  } cases[] = {
      {1, FsErrorKind::PermissionDenied, "Operation not permitted (os error 1)"},
      {13, FsErrorKind::PermissionDenied, "Permission denied (os error 13)"},
      {2, FsErrorKind::NotFound, "No such file or directory (os error 2)"},
      {4, FsErrorKind::Interrupted, "Interrupted system call (os error 4)"},
      {17, FsErrorKind::AlreadyExists, "File exists (os error 17)"},
      {28, FsErrorKind::Io, "Io error. Look inside err_kind for more details."},
      {40, FsErrorKind::Io, "Io error. Look inside err_kind for more details."},
      {20, FsErrorKind::Io, "Io error. Look inside err_kind for more details."},
  };
  for (const auto& c : cases) {
    const FsError error = fs_error_from_os(c.error_number);
    EXPECT_EQ(error.kind, c.kind) << c.error_number << ": " << fs_error_kind_name(error.kind);
    EXPECT_EQ(error.display(), c.message) << c.error_number;
  }
}

TEST(FsErrorFromOs, IoKeepsTheFailureItCameFrom) {
  // An Io message is the same for every number, so only os_error and cause can tell a full disk
  // from another failure.
  const FsError full = fs_error_from_os(28);
  EXPECT_EQ(full.os_error, 28);
  EXPECT_EQ(full.cause, "No space left on device (os error 28)");

  const FsError write_zero = fs_error_from_io_failure("failed to write whole buffer");
  EXPECT_EQ(write_zero.kind, FsErrorKind::Io);
  EXPECT_EQ(write_zero.message, "Io error. Look inside err_kind for more details.");
  // This failure comes from a text with no system number behind it, so os_error stays empty
  // instead of holding 0.
  EXPECT_EQ(write_zero.os_error, std::nullopt);
  EXPECT_EQ(write_zero.cause, "failed to write whole buffer");
}

}  // namespace
}  // namespace tarnel::fs
