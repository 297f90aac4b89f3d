#include "tarnel/site/output.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <optional>
#include <unordered_set>

#include "tarnel/base/path.h"
#include "tarnel/base/text.h"
#include "tarnel/base/utf8.h"
#include "tarnel/fs/fs.h"

namespace tarnel::site {
namespace {

// The path with ".", ".." and every link resolved, or nothing when it cannot be resolved.
std::optional<std::string> resolved(std::string_view path) {
  const std::string text(path.empty() ? "." : path);
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(text.c_str(), nullptr), &std::free);
  if (!real) return std::nullopt;
  return std::string(real.get());
}

bool is_symbolic_link(std::string_view path) {
  struct stat status {};
  return ::lstat(std::string(path).c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// True when removing `output` recursively would remove the project itself: the output directory is the
// project directory, contains it, or is the root. An output directory that is a link is removed as a
// link, which cannot reach the project.
bool would_remove_project(std::string_view project_dir, std::string_view output) {
  if (is_symbolic_link(output)) return false;
  const auto real_output = resolved(output);
  const auto real_project = resolved(project_dir);
  if (!real_output || !real_project) return false;
  if (*real_output == "/") return true;
  return *real_project == *real_output || real_project->starts_with(*real_output + "/");
}

// The path under which the output directory itself is removed. With a trailing "/" or "/." the system
// resolves a link that stands as the output directory and would empty its target, and removing "out/."
// or "out/x/.." as written fails after everything inside was gone. So those are removed as the
// directory they name: "out/" and "out/." as "out" (a link stays a link), and a path ending in ".." as
// the directory it resolves to.
std::string removal_target(std::string_view output) {
  while (output.size() > 1 && output.back() == '/') output.remove_suffix(1);
  while (output.size() > 2 && output.ends_with("/.")) {
    output.remove_suffix(2);
    while (output.size() > 1 && output.back() == '/') output.remove_suffix(1);
  }
  if (!file_name(output)) {
    if (auto real = resolved(output)) return *real;
  }
  return std::string(output);
}

// The pages of the plan, each as "index.html" in its output directory.
BuildResult<void> write_page_files(const BuiltSite& site) {
  // Directories made or found by earlier pages need no second system call.
  std::unordered_set<std::string_view> known_directories;
  std::string html;
  for (const PageInput& page : site.pages()) {
    html.clear();
    if (auto rendered = site.render(page, html); !rendered) return rendered.take_failure();
    if (!known_directories.contains(page.output_dir)) {
      if (auto made = fs::create_directory_all(page.output_dir); !made) {
        return fail_at(page.output_dir, TarnelError::io(std::move(made).error()));
      }
      known_directories.insert(page.output_dir);
    }
    std::string file = join_path(page.output_dir, "index.html");
    if (auto written = fs::write_file(file, html); !written) {
      return fail_at(std::move(file), TarnelError::io(std::move(written).error()));
    }
  }
  return {};
}

Failure<BuildFailure> missing_source(const std::string& source) {
  return fail_at(source, TarnelError::message(fill("The following path could not be processed: \"{}\"!",
                                                   {utf8::to_valid(source)})));
}

BuildResult<void> copy_entries(const std::vector<CopyStep>& copies) {
  for (const CopyStep& step : copies) {
    if (!fs::path_exists(step.source)) return missing_source(step.source);
    if (auto copied = fs::copy_paths(std::span(&step.source, 1), step.destination); !copied) {
      return fail_at(step.source, TarnelError::filesystem(std::move(copied).error().message));
    }
  }
  return {};
}

std::vector<CopyStep> copy_steps(std::string_view project_dir, const ProjectConfig& config) {
  std::vector<CopyStep> steps;
  if (!config.copy_files) return steps;
  const std::string destination = join_path(project_dir, config.dist_dir);
  for (const std::string& entry : *config.copy_files) steps.push_back({join_path(project_dir, entry), destination});
  return steps;
}

}  // namespace

OutputPlan plan_output(const BuiltSite& site) {
  return {&site, join_path(site.project_dir(), site.config().dist_dir),
          copy_steps(site.project_dir(), site.config())};
}

BuildResult<void> write_output(const OutputPlan& plan) {
  if (auto written = write_page_files(*plan.site); !written) return written;
  return copy_entries(plan.copies);
}

TarnelResult<void> write_pages(const BuiltSite& site) {
  auto written = write_page_files(site);
  if (!written) return fail(std::move(written).error().error);
  return {};
}

TarnelResult<void> copy_listed_files(std::string_view project_dir, const ProjectConfig& config) {
  auto copied = copy_entries(copy_steps(project_dir, config));
  if (!copied) return fail(std::move(copied).error().error);
  return {};
}

TarnelResult<void> remove_output(std::string_view project_dir, const ProjectConfig& config) {
  const std::string output = join_path(project_dir, config.dist_dir);
  if (!fs::path_exists(output)) {
    return fail(TarnelError::message(fill("The path \"{}\" does not exist.", {utf8::to_valid(output)})));
  }
  const std::string target = removal_target(output);
  if (would_remove_project(project_dir, target)) {
    return fail(TarnelError::message(
        fill("Refusing to clean \"{}\": the output directory is the project directory or contains it, so "
             "removing it would delete the project.",
             {utf8::to_valid(output)})));
  }
  if (auto removed = fs::remove_tree(target); !removed) return fail(TarnelError::io(std::move(removed).error()));
  return {};
}

}  // namespace tarnel::site
