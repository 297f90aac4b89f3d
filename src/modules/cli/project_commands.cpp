// The three commands that work on a project directory: each a short sequence over the site builder.
#include "project_commands.h"

#include "tarnel/base/text.h"
#include "tarnel/site/config.h"
#include "tarnel/site/output.h"
#include "tarnel/site/pipeline.h"

namespace tarnel {

TarnelResult<std::string> run_clean(const std::string& project_path) {
  std::string success = fill("Project at path \"{}\" cleaned.", {project_path});
  auto config = site::read_project_config(project_path);
  if (!config) return config.take_failure();
  if (auto removed = site::remove_output(project_path, *config); !removed) return removed.take_failure();
  return success;
}

TarnelResult<std::string> run_build(const std::string& project_path) {
  std::string success = fill("Project at path \"{}\" built.", {project_path});
  auto config = site::read_project_config(project_path);
  if (!config) return config.take_failure();
  // Everything is rendered before anything is written, so a failing page leaves the output untouched.
  auto pages = site::build_site(project_path);
  if (!pages) return pages.take_failure();
  if (auto written = site::write_pages(*pages); !written) return written.take_failure();
  if (auto copied = site::copy_listed_files(project_path, *config); !copied) return copied.take_failure();
  return success;
}

TarnelResult<std::string> run_test(const std::string& project_path) {
  // Pages are counted as they are rendered; nothing is kept and nothing is written.
  auto count = site::render_site(project_path, [](site::RenderedPage&&) {});
  if (!count) return count.take_failure();
  return fill("Project at path \"{}\" with {} files tested.", {project_path, std::to_string(*count)});
}

}  // namespace tarnel
