#pragma once
// The run operation: process arguments in, one success text or one error out.

#include <functional>
#include <string>
#include <vector>

#include "tarnel/cli/project_commands.h"
#include "tarnel/error.h"

namespace tarnel::cli {

using ProjectHandler = std::function<TarnelResult<std::string>(const std::string& project_path)>;

/// The handlers of the commands that take a project path; tests put their own in.
struct ProjectHandlers {
  ProjectHandler clean = run_clean;
  ProjectHandler build = run_build;
  ProjectHandler test = run_test;
};

/// The text of a failure that names no argument: no arguments at all, or none that is a command.
inline constexpr const char* kUnrecognizedArguments = "Unrecognized argument(s).\nUse the \"--help\" flag.";
/// Arguments are text; anything else is refused before it is looked at.
inline constexpr const char* kArgumentsNotUtf8 = "Arguments must be valid UTF-8 text.";

/// Runs one command given by the process arguments (program name first, as in argv).
TarnelResult<std::string> run(const std::vector<std::string>& process_arguments,
                              const ProjectHandlers& handlers = {});

}  // namespace tarnel::cli
