#include "tarnel/site/failure.h"

#include <cerrno>

#include "tarnel/os_error.h"

namespace tarnel::site {

bool is_transient(const BuildFailure& failure) {
  // The system's texts end in " (os error N)", wherever the failure wraps them.
  static const std::string texts[] = {os_error_text(EMFILE), os_error_text(ENFILE), os_error_text(ENOMEM),
                                      os_error_text(EAGAIN)};
  const std::string shown = failure.display();
  for (const std::string& text : texts) {
    if (shown.find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace tarnel::site
