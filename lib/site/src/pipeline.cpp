/*
 * Builds a site through one refresh of a model local to the call.
 */
#include "tarnel/site/pipeline.h"

#include "tarnel/site/model.h"

namespace tarnel::site {

BuildResult<std::unique_ptr<BuiltSite>> build_site(std::string_view project_dir) {
  SiteModel model{std::string(project_dir), SiteModel::Mode::Build};
  model.refresh(ChangeSet{true, true, {}, {}});
  if (model.failure()) return fail(*model.failure());
  // The caller takes ownership, since the model is destroyed on return.
  return model.release_site();
}

}  // namespace tarnel::site
