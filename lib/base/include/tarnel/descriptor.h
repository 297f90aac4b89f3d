#pragma once
// Owned file descriptors, and writing a whole buffer to one.

#include <unistd.h>

#include <string>
#include <string_view>

#include "tarnel/result.h"

namespace tarnel {

/// Owns a descriptor (or none, as -1) and closes it when done with it.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  ~FileDescriptor() { reset(); }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.release();
    }
    return *this;
  }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  /// Closes now; a failing close is ignored, there is nothing left to do about it.
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

/// The text of a write that took no byte.
inline constexpr const char* kWriteZeroText = "failed to write whole buffer";

/// Writes every byte to `fd`: again after a partial write or EINTR, and after waiting for room
/// when `fd` is non-blocking. Fails with the error number of the failed call, or 0 when a write
/// took no byte.
Result<void, int> write_whole(int fd, std::string_view bytes);

/// The text of a write_whole failure: the system's text, or kWriteZeroText for 0.
std::string write_failure_text(int error_number);

}  // namespace tarnel
