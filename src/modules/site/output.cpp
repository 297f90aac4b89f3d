#include "tarnel/site/output.h"

#include <unordered_set>

#include "clean_guard.h"
#include "tarnel/base/path.h"
#include "tarnel/base/text.h"
#include "tarnel/base/utf8.h"
#include "tarnel/fs/fs.h"

namespace tarnel::site {

TarnelResult<void> write_pages(const BuiltSite& site) {
  // Directories made or found by earlier pages need no second system call.
  std::unordered_set<std::string_view> known_directories;
  std::string html;
  for (const RenderedPage& page : site.pages()) {
    html.clear();
    if (auto rendered = site.render(page, html); !rendered) return rendered.take_failure();
    if (!known_directories.contains(page.output_dir)) {
      if (auto made = fs::create_directory_all(page.output_dir); !made) {
        return fail(TarnelError::io(std::move(made).error()));
      }
      known_directories.insert(page.output_dir);
    }
    if (auto written = fs::write_file(join_path(page.output_dir, "index.html"), html); !written) {
      return fail(TarnelError::io(std::move(written).error()));
    }
  }
  return {};
}

TarnelResult<void> copy_listed_files(std::string_view project_dir, const ProjectConfig& config) {
  if (!config.copy_files) return {};
  const std::string destination = join_path(project_dir, config.dist_dir);
  for (const std::string& entry : *config.copy_files) {
    const std::string source = join_path(project_dir, entry);
    if (!fs::path_exists(source)) {
      return fail(TarnelError::message(
          fill("The following path could not be processed: \"{}\"!", {utf8::to_valid(source)})));
    }
    // A directory lands in the output under its last component, so only a name keeps it inside: "." would
    // spill the project's files into the output itself, ".." would put a copy beside it, "/" anywhere.
    if (fs::is_directory(source) && !file_name(source)) {
      return fail(TarnelError::message(
          fill("Refusing to copy the copy_files entry \"{}\": a copied directory must end in a name, or its copy "
               "would not land inside the output directory.",
               {utf8::to_valid(entry)})));
    }
    if (auto copied = fs::copy_paths(std::span(&source, 1), destination); !copied) {
      return fail(TarnelError::filesystem(std::move(copied).error().message));
    }
  }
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
