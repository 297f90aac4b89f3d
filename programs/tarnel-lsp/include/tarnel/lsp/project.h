#pragma once
// What the language server needs of the engine, behind one interface: the failures of a project as it
// would be with the open buffers saved, and the site those failures were found on (for completion, hover
// and navigation).

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tarnel/lsp/places.h"
#include "tarnel/site/model.h"
#include "tarnel/site/pipeline.h"

namespace tarnel::lsp {

/// The open buffers: their texts by path (the project path joined with the path inside).
using Buffers = std::map<std::string, std::string>;

class ProjectView {
 public:
  virtual ~ProjectView() = default;
  virtual const std::string& project_dir() const = 0;
  /// Every failure of the project with `buffers` in place of their files: each failing page's own, a
  /// site-level failure once. `disk` is what changed on disk since the last call (the first call reads
  /// everything whatever it says); the buffers are taken as they are now.
  virtual std::vector<ProjectFailure> failures(const Buffers& buffers, const site::ChangeSet& disk) = 0;
  /// The site the last call of failures saw (its configuration and pages, failing pages included when
  /// their content was read); nothing before the first call.
  virtual const site::BuiltSite* site() const = 0;
};

/// The view of the project in `project_dir` on the engine as it is.
std::unique_ptr<ProjectView> open_project(std::string project_dir);

}  // namespace tarnel::lsp
