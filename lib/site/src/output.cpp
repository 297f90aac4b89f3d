#include "tarnel/site/output.h"

#include "clean_guard.h"
#include "tarnel/path.h"
#include "tarnel/text.h"
#include "tarnel/utf8.h"
#include "tarnel/fs/fs.h"

namespace tarnel::site {
namespace {

// The pages of the plan, each as "index.html" in its output directory.
BuildResult<void> write_page_files(const BuiltSite& site) {
  // Every page has an output directory of its own, so each one is made (or found) once; its parents
  // cost a call only for the first page below them, whose mkdir failed for want of them. The writer
  // creates the file in a directory it has just made without asking for the status of one there.
  // Room for the largest page before the first is written: the pages were checked, not held, so one too
  // large for the memory fails here with nothing written instead of midway.
  std::string html;
  html.reserve(site.largest_page_bytes());
  fs::DirectoryWriter writer;
  for (const PageInput& page : site.pages()) {
    html.clear();
    if (auto rendered = site.render(page, html); !rendered) return rendered.take_failure();
    if (auto made = writer.create_directory(page.output_dir); !made) {
      return fail_at(page.output_dir, TarnelError::io(std::move(made).error()));
    }
    if (auto written = writer.write_file(page.output_dir, "index.html", html); !written) {
      return fail_at(join_path(page.output_dir, "index.html"), TarnelError::io(std::move(written).error()));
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
    if (auto inside = check_copy_lands_inside(step); !inside) return inside;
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
  for (const std::string& entry : *config.copy_files) {
    steps.push_back({entry, join_path(project_dir, entry), destination});
  }
  return steps;
}

}  // namespace

// A directory lands in the output under its last component, so only a name keeps it inside: "." would
// spill the project's files into the output itself, ".." would put a copy beside it, "/" anywhere.
BuildResult<void> check_copy_lands_inside(const CopyStep& step) {
  if (fs::is_directory(step.source) && !file_name(step.source)) {
    return fail_at(step.source,
                   TarnelError::message(fill(
                       "Refusing to copy the copy_files entry \"{}\": a copied directory must end in a name, or its "
                       "copy would not land inside the output directory.",
                       {utf8::to_valid(step.entry)})));
  }
  return {};
}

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
  if (auto safe = check_removal(project_dir, config, target, output); !safe) return safe.take_failure();
  if (auto removed = fs::remove_tree(target); !removed) return fail(TarnelError::io(std::move(removed).error()));
  return {};
}

}  // namespace tarnel::site
