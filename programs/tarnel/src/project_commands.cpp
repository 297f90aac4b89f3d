// The three commands that work on a project directory: each a short sequence over the site builder.
#include "tarnel/cli/project_commands.h"

#include <memory>
#include <vector>

#include "tarnel/text.h"
#include "tarnel/site/config.h"
#include "tarnel/site/output.h"
#include "tarnel/site/pipeline.h"

namespace tarnel::cli {
namespace {

// A built site holds every page's view, the listings and the compiled layouts, and the process ends right
// after the command: its memory goes back with the exit instead of being freed piece by piece. The list
// stays reachable, so leak checkers do not count it.
void keep_until_exit(std::unique_ptr<site::BuiltSite> built) {
  static auto* kept = new std::vector<std::unique_ptr<site::BuiltSite>>();
  kept->push_back(std::move(built));
}

}  // namespace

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
  // Every page is rendered before anything is written, so a failing page leaves the output untouched.
  auto built = site::build_site(project_path);
  if (!built) return fail(std::move(built).error().error);
  auto written = site::write_output(site::plan_output(**built));
  keep_until_exit(std::move(*built));
  if (!written) return fail(std::move(written).error().error);
  return success;
}

TarnelResult<std::string> run_test(const std::string& project_path) {
  auto built = site::build_site(project_path);
  if (!built) return fail(std::move(built).error().error);
  const std::size_t count = (*built)->pages().size();
  keep_until_exit(std::move(*built));
  return fill("Project at path \"{}\" with {} files tested.", {project_path, std::to_string(count)});
}

}  // namespace tarnel::cli
