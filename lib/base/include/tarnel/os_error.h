#pragma once
// Texts of operating-system failures as users see them.

#include <string>

namespace tarnel {

/// The system's description of an error number followed by " (os error N)".
std::string os_error_text(int error_number);

}  // namespace tarnel
