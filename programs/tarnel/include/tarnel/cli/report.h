#pragma once
// Writing the one text of a run and choosing the exit status.

#include <string>
#include <string_view>

#include "tarnel/error.h"

namespace tarnel::cli {

/// The descriptors the final text goes to; -1 stands for a stream that was closed at start.
struct OutputStreams {
  int out = 1;
  int err = 2;
};

/// Makes sure descriptors 0, 1 and 2 are open, so that no file the run opens takes one of their
/// numbers and receives the final text. A stream found closed is reported as -1.
OutputStreams claim_standard_streams();

/// Writes all bytes, retrying after interruptions and short writes, waiting while a non-blocking
/// descriptor is full.
Result<void, TarnelError> write_all(int fd, std::string_view bytes);

/// Writes the success text and a line break to `out` and closes it (returns 0), or the error's
/// display text and a line break to `err` (returns 1). When the success text cannot be written,
/// the write failure is reported on `err` instead and the status is 1. `out` is closed only when
/// the status is 0.
int report(const TarnelResult<std::string>& result, OutputStreams streams);

/// Writes "Out of memory." and a line break to `err` without allocating, and returns 1.
int report_out_of_memory(OutputStreams streams);

}  // namespace tarnel::cli
