#include "clean_guard.h"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "tarnel/path.h"
#include "tarnel/text.h"
#include "tarnel/utf8.h"
#include "tarnel/fs/fs.h"

namespace tarnel::site {
namespace {

/// What tells two directory entries apart whatever the path that reaches them.
struct Identity {
  dev_t device;
  ino_t inode;
  friend bool operator==(const Identity&, const Identity&) = default;
};

constexpr std::string_view kProjectReason =
    "the output directory is the project directory or contains it, so removing it would delete the project.";

enum class Follow { Links, NoLinks };

std::optional<Identity> identity_of(const std::string& path, Follow follow) {
  struct stat status {};
  const int got = follow == Follow::Links ? ::stat(path.c_str(), &status) : ::lstat(path.c_str(), &status);
  if (got != 0) return std::nullopt;
  return Identity{status.st_dev, status.st_ino};
}

bool is_link(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// The path with ".", ".." and every link resolved, or nothing when it cannot be resolved.
std::optional<std::string> resolved(std::string_view path) {
  const std::string text(path.empty() ? "." : path);
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(text.c_str(), nullptr), &std::free);
  if (!real) return std::nullopt;
  return std::string(real.get());
}

enum class Placement { Outside, Is, Inside };

// Where the entry at `path` lies relative to the directory `directory`: the entry itself and then each
// directory above its resolved path are compared with it by identity.
Placement placement(const std::string& path, Identity directory) {
  auto real = resolved(path);
  if (!real) return Placement::Outside;
  if (identity_of(*real, Follow::Links) == directory) return Placement::Is;
  while (*real != "/") {
    const std::size_t slash = real->rfind('/');
    real->resize(slash == 0 ? 1 : slash);
    if (identity_of(*real, Follow::Links) == directory) return Placement::Inside;
  }
  return Placement::Outside;
}

Failure<TarnelError> refuse(std::string_view shown, std::string_view reason) {
  return fail(
      TarnelError::message(fill("Refusing to clean \"{}\": {}", {utf8::to_valid(shown), std::string(reason)})));
}

Failure<TarnelError> refuse_input(std::string_view shown, Placement where, std::string_view what,
                                  std::string_view path) {
  return refuse(shown, fill("the output directory {} {} \"{}\", so removing it would delete an input of the "
                            "project.",
                            {where == Placement::Is ? "is" : "contains", std::string(what), utf8::to_valid(path)}));
}

/// An input of the project that is one path: a file or a directory with everything in it.
struct Input {
  std::string what;
  std::string path;
};

std::vector<Input> fixed_inputs(std::string_view project_dir, const ProjectConfig& config) {
  std::vector<Input> inputs = {{"the configuration file", join_path(project_dir, "config.vkd")},
                               {"the layouts directory", join_path(project_dir, "layouts")},
                               {"the data directory", join_path(project_dir, "data")}};
  if (config.iter_content) {
    for (const std::string& entry : *config.iter_content) {
      inputs.push_back({"the iter_content directory", join_path(project_dir, entry)});
    }
  }
  if (config.copy_files) {
    for (const std::string& entry : *config.copy_files) {
      inputs.push_back({"the copy_files source", join_path(project_dir, entry)});
    }
  }
  return inputs;
}

// The first content page of the project that lies in `output`. The walk is the one that finds the pages
// for a build; a directory met on it is compared with `output` by identity, so an output reached through
// a bind mount is recognised too. A page that is a link counts where its target lies. The empty project
// path names the current directory, as it does for every other path of the command: the walk starts at
// "." and its paths are spelt without the "./" (as "" joined with a name is the name).
TarnelResult<std::optional<std::string>> content_page_in(std::string_view project_dir, Identity output) {
  const bool here = project_dir.empty();
  std::vector<std::string> inside;  // directories of the walk that are the output, as the walk spells them
  fs::Walker walker = fs::walk(here ? "." : project_dir);
  while (auto item = walker.next()) {
    if (!*item) return fail(TarnelError::walk(item->error().display()));
    fs::WalkEntry entry = item->value();
    if (here) entry.path = entry.path == "." ? "" : entry.path.substr(entry.path.starts_with("./") ? 2 : 0);
    if (entry.type == fs::EntryType::Directory) {
      if (identity_of(entry.path, Follow::NoLinks) == output) inside.push_back(entry.path + "/");
      continue;
    }
    const auto ext = extension(entry.path);
    if (!ext || *ext != "epellum") continue;
    if (entry.type == fs::EntryType::File) {
      for (const std::string& directory : inside) {
        if (entry.path.starts_with(directory)) return std::optional<std::string>(entry.path);
      }
    } else if (entry.type == fs::EntryType::Symlink && fs::is_file(entry.path) &&
               placement(entry.path, output) != Placement::Outside) {
      return std::optional<std::string>(entry.path);
    }
  }
  return std::optional<std::string>();
}

}  // namespace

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

TarnelResult<void> check_removal(std::string_view project_dir, const ProjectConfig& config,
                                 const std::string& target, std::string_view shown) {
  const std::vector<Input> inputs = fixed_inputs(project_dir, config);
  if (is_link(target)) {
    // A link is removed as a link: only the link itself can be lost, and only what it points to says
    // whether it stands for a directory.
    if (!fs::is_directory(target)) return refuse(shown, "it is not a directory.");
    const auto link = identity_of(target, Follow::NoLinks);
    // The project given as a link with "." as its output: the link is the path the project was named by.
    if (link && identity_of(removal_target(project_dir), Follow::NoLinks) == link) {
      return refuse(shown, kProjectReason);
    }
    for (const Input& input : inputs) {
      if (link && identity_of(input.path, Follow::NoLinks) == link) {
        return refuse_input(shown, Placement::Is, input.what, input.path);
      }
    }
    return {};
  }

  const auto output = identity_of(target, Follow::NoLinks);
  if (!output) return {};  // what cannot be looked at cannot be removed either: the removal reports it
  if (placement(std::string(project_dir), *output) != Placement::Outside) {
    return refuse(shown, kProjectReason);
  }
  if (!fs::is_directory(target)) return refuse(shown, "it is not a directory.");
  for (const Input& input : inputs) {
    if (!fs::path_exists(input.path)) continue;
    if (const Placement where = placement(input.path, *output); where != Placement::Outside) {
      return refuse_input(shown, where, input.what, input.path);
    }
  }
  auto page = content_page_in(project_dir, *output);
  if (!page) return page.take_failure();
  if (*page) return refuse_input(shown, Placement::Inside, "the content page", **page);
  return {};
}

}  // namespace tarnel::site
