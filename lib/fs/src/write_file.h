#pragma once
// The last step of write_file, which the directory writer shares for a file it knows to be new.

#include <string_view>

#include "tarnel/result.h"

namespace tarnel::fs::detail {

/// Writes every byte to an open file, failing with write_file's texts.
Status write_all(int fd, std::string_view bytes);

}  // namespace tarnel::fs::detail
