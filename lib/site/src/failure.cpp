#include "tarnel/site/failure.h"

#include <cerrno>

#include "tarnel/os_error.h"

namespace tarnel::site {

bool is_passing_error(int error_number) {
  return error_number == EMFILE || error_number == ENFILE || error_number == ENOMEM || error_number == EAGAIN;
}

bool is_transient(const BuildFailure& failure) {
  if (failure.passing) return true;
  // Only the system's failures can be passing ones (a layout failing every page must cost nothing here);
  // their texts end in " (os error N)", wherever the failure wraps them.
  const TarnelError::Kind kind = failure.error.kind();
  if (kind != TarnelError::Kind::Io && kind != TarnelError::Kind::Walk && kind != TarnelError::Kind::Filesystem) {
    return false;
  }
  static const std::string texts[] = {os_error_text(EMFILE), os_error_text(ENFILE), os_error_text(ENOMEM),
                                      os_error_text(EAGAIN)};
  const std::string shown = failure.display();
  for (const std::string& text : texts) {
    if (shown.find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace tarnel::site
