#pragma once
// What the language server needs of the engine, behind one interface: the failures of a project as it
// would be with the open buffers saved, and the site those failures were found on (for completion, hover
// and navigation). A look at the project runs in slices: begin (with what is known at once: the compile
// failure of a changed layout buffer), advance until done, finish (every failure).

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tarnel/site/diagnostics.h"
#include "tarnel/site/model.h"
#include "tarnel/site/pipeline.h"

namespace tarnel::lsp {

/// The open buffers: their texts by path (the project path joined with the path inside).
using Buffers = std::map<std::string, std::string>;

class ProjectView {
 public:
  virtual ~ProjectView() = default;
  virtual const std::string& project_dir() const = 0;
  /// Before the first look: reads a slice more of the project ahead, so that a caller with an event loop
  /// answers other work between slices of the reading too. True when all is read (at once for a view
  /// that reads nothing ahead).
  virtual bool read_ahead() { return true; }
  /// Tells `observer` of each directory the first reading's walk is about to list, and of each symbolic
  /// link it meets, as the site model's observe_walk: a watcher adds its watches as the walk goes. False
  /// for a view that makes no such walk.
  virtual bool observe_walk(site::SiteModel::WalkObserver observer) {
    (void)observer;
    return false;
  }
  /// After the first look: makes a slice of the indexes that later looks find pages in (made by the
  /// first look that needs them otherwise), as the preview does once its first build is shown. True when
  /// they are complete.
  virtual bool make_indexes() { return true; }
  /// Starts a look at the project with `buffers` in place of their files; `disk` is what changed on disk
  /// since the last look (the first look reads everything whatever it says). Gives the failures known
  /// before any page is rendered again: a changed layout buffer's own compile failure, when pages use it.
  virtual std::vector<site::ProjectFailure> begin(const Buffers& buffers, const site::ChangeSet& disk) = 0;
  /// Renders a slice of the pages to look at again. True when none is left.
  virtual bool advance() = 0;
  /// Ends the look: every failure, each failing page's own, a site-level failure once.
  virtual std::vector<site::ProjectFailure> finish() = 0;
  /// The site the last look saw (its configuration and pages, failing pages included when their content
  /// was read); nothing before the first look ended.
  virtual const site::BuiltSite* site() const = 0;
  /// The paths outside the project that the last look read or was pointed at (folders, layouts), for a
  /// watcher to watch besides the project.
  virtual std::vector<std::string> named_inputs() const { return {}; }

  /// read_ahead until done, begin, advance until done, finish.
  std::vector<site::ProjectFailure> failures(const Buffers& buffers, const site::ChangeSet& disk) {
    while (!read_ahead()) {
    }
    begin(buffers, disk);
    while (!advance()) {
    }
    return finish();
  }
};

/// The view of the project in `project_dir` on the engine's site model, the buffers in its overlay.
std::unique_ptr<ProjectView> open_project(std::string project_dir);

}  // namespace tarnel::lsp
