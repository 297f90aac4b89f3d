#pragma once
// The project configuration, "config.vkd" at the top of a project directory.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnel/text_map.h"
#include "tarnel/error.h"
#include "tarnel/site/file_source.h"

namespace tarnel::site {

struct ProjectConfig {
  std::string dist_dir;                                  // the output directory, joined to the project
  std::optional<std::vector<std::string>> copy_files;    // copied into the output directory by build
  std::optional<std::vector<std::string>> iter_content;  // directories whose pages layouts can list
  std::optional<TextMap> user_config;                    // free texts for layouts

  friend bool operator==(const ProjectConfig&, const ProjectConfig&) = default;
};

/// Reads and decodes "config.vkd" of `project_dir`. Read failures are I/O errors, everything else a
/// VKD error. `stamp`, when given, receives the stamp of the file as read.
TarnelResult<ProjectConfig> read_project_config(std::string_view project_dir, FileSource& files = disk_files(),
                                                std::optional<FileStamp>* stamp = nullptr);

}  // namespace tarnel::site
