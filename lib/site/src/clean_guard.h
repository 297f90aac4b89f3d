#pragma once
// What `clean` must not remove: the project, any directory above it, and any input of the project.

#include <string>
#include <string_view>

#include "tarnel/error.h"
#include "tarnel/site/config.h"

namespace tarnel::site {

/// The path under which the output directory `output` is removed: "out/" and "out/." as "out", so that a
/// link standing as the output directory is removed as a link, and a path ending in ".." as the directory
/// it resolves to.
std::string removal_target(std::string_view output);

/// Refuses, with the reason, the removal of `target` as the output directory of the project: when it is
/// not a directory, when it is the project directory or one of its ancestors, or when it is or contains
/// an input of the project (the configuration file, "layouts", "data", an `iter_content` directory, a
/// `copy_files` source or a content page). Directories are compared by identity (device and inode), so
/// neither a link nor a bind mount hides them. `shown` is the output directory as the messages name it.
TarnelResult<void> check_removal(std::string_view project_dir, const ProjectConfig& config,
                                 const std::string& target, std::string_view shown);

}  // namespace tarnel::site
