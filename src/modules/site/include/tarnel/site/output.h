#pragma once
// Everything done to the output directory: writing the rendered pages, copying the configured files, and
// removing the whole output for `clean`.

#include <string_view>

#include "tarnel/error.h"
#include "tarnel/site/config.h"
#include "tarnel/site/pipeline.h"

namespace tarnel::site {

/// Writes each page as "index.html" in its output directory, creating directories as needed.
TarnelResult<void> write_pages(const BuiltSite& site);

/// Copies every `copy_files` entry into the output directory; nothing is overwritten. A directory entry
/// that does not end in a name ("..", ".", "/") is refused, since its copy would not land inside.
TarnelResult<void> copy_listed_files(std::string_view project_dir, const ProjectConfig& config);

/// Removes the output directory and everything in it. Refuses, removing nothing, when the output
/// directory is not a directory, is the project directory or one of its ancestors, or is or contains
/// an input of the project.
TarnelResult<void> remove_output(std::string_view project_dir, const ProjectConfig& config);

}  // namespace tarnel::site
