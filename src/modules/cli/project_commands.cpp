// Stand-ins until the site builder exists: the commands are recognised and dispatched, and say so.
#include "project_commands.h"

namespace tarnel {

TarnelResult<std::string> run_clean(const std::string&) {
  return fail(TarnelError::message("clean: the site builder is not available yet"));
}

TarnelResult<std::string> run_build(const std::string&) {
  return fail(TarnelError::message("build: the site builder is not available yet"));
}

TarnelResult<std::string> run_test(const std::string&) {
  return fail(TarnelError::message("test: the site builder is not available yet"));
}

}  // namespace tarnel
