#pragma once
// The three commands that work on a project directory. Each gets the project path exactly as the
// user typed it and returns the success text or the error that ends the run.

#include <string>

#include "tarnel/error.h"

namespace tarnel::cli {

/// Removes the project's output directory.
TarnelResult<std::string> run_clean(const std::string& project_path);
/// Renders every page, then writes the pages and copies the configured files.
TarnelResult<std::string> run_build(const std::string& project_path);
/// Renders every page without writing anything and reports how many there are.
TarnelResult<std::string> run_test(const std::string& project_path);

}  // namespace tarnel::cli
