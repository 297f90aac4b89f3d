#pragma once
// Everything done to the output directory: writing the rendered pages, copying the configured files, and
// removing the whole output for `clean`.
//
// Writing and copying is a plan: the pages in build order, then the `copy_files` entries. `build` carries
// it out on disk; the preview server evaluates it in memory against an output directory that does not
// exist yet, which gives the files a clean build would write and exactly the failure it would meet.

#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <string>
#include <string_view>
#include <vector>

#include "tarnel/error.h"
#include "tarnel/site/config.h"
#include "tarnel/site/failure.h"
#include "tarnel/site/pipeline.h"

namespace tarnel::site {

/// One `copy_files` entry: the source as the project names it, copied into `destination`.
struct CopyStep {
  std::string entry;  // as the configuration writes it
  std::string source;
  std::string destination;
};

/// What a build writes, in order: every page of `site`, then every copy.
struct OutputPlan {
  const BuiltSite* site = nullptr;
  std::string output_dir;  // the project joined with dist_dir
  std::vector<CopyStep> copies;
};

OutputPlan plan_output(const BuiltSite& site);

/// Refuses a copy whose source is a directory without a final name ("." or "..", "/"): its copy would
/// not land inside the output directory.
BuildResult<void> check_copy_lands_inside(const CopyStep& step);

/// Carries the plan out on disk: pages first, then copies. The first failure ends it; what was written
/// before stays.
BuildResult<void> write_output(const OutputPlan& plan);

/// One file of the output, by its path below the output directory.
struct OutputFile {
  /// The page written here, an index into the site's pages; or none for a copied file.
  std::optional<std::size_t> page;
  /// For a copied file: the file it is copied from, read when it is served.
  std::string source;
};

/// The output of a clean build, in memory: files and directories by their path below the output
/// directory ("" is the output directory itself, "blog/a/index.html" a page), without "." components or
/// repeated or trailing separators.
/// Hashed, not ordered: a page's output takes several look-ups of its directories, which in ordered
/// sets cost a string comparison per level of the tree (with the pages planned at once where they can
/// be, evaluating the tree of 10,000 pages went from 92 to 21 million instructions).
struct OutputTree {
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>()(key); }
  };
  std::unordered_map<std::string, OutputFile, KeyHash, std::equal_to<>> files;
  std::unordered_set<std::string, KeyHash, std::equal_to<>> directories;
  /// For each page of the site, the key of its file in `files`; null for a page whose file a later one
  /// wrote over and for one outside the output directory.
  std::vector<const std::string*> page_keys;
};

/// Evaluates the plan in memory as if the output directory did not exist yet, without writing anything:
/// the tree a clean build writes, or the failure it stops at. Sources are checked as the copy checks
/// them (through `files`); their bytes are not read.
BuildResult<OutputTree> evaluate_output(const OutputPlan& plan, FileSource& files = disk_files());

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
