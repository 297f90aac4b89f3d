/*
 * Loads a project's "config.vkd" into a ProjectConfig; a failure to read the text is passed on as
 * it came, while one to decode it is wrapped as a Vkd error.
 */
#include "tarnel/site/config.h"

#include "project_file.h"
#include "tarnel/path.h"
#include "tarnel/site/records.h"
#include "vkd/vkd.h"

namespace tarnel::site {

TarnelResult<ProjectConfig> read_project_config(std::string_view project_dir, FileSource& files,
                                                std::optional<FileStamp>* stamp) {
  auto text = read_project_text(join_path(project_dir, "config.vkd"), files, stamp);
  if (!text) return text.take_failure();
  auto record = vkd::read_vkd_record(*text, kConfigFields);
  if (!record) return fail(TarnelError::vkd(std::move(record).error()));

  ProjectConfig config;
  // Each index is the field's position in kConfigFields, so reordering that table means
  // renumbering here.
  config.dist_dir = *record->take<std::string>(0);
  config.copy_files = record->take<vkd::VkdStringList>(1);
  config.iter_content = record->take<vkd::VkdStringList>(2);
  config.user_config = record->take<vkd::VkdStringMap>(3);
  return config;
}

}  // namespace tarnel::site
