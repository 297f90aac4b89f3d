#pragma once
// What a site model shows, in one string to compare with a fresh model's.

#include <map>
#include <string>

#include "tarnel/site/model.h"

namespace tarnel::site::testing {

/// The failure text and file and every failure the preview lists, or every output file's key and bytes
/// (pages rendered, copies read through `files`). Used by the tests and the fuzz target alike, so no test
/// framework here.
inline std::string state_of(const SiteModel& model, FileSource& files = disk_files()) {
  if (model.failure()) {
    std::string state = "failure: " + model.failure()->display() + " in " + model.failure()->file + "\n";
    for (const BuildFailure& failure : model.failures()) state += "  " + failure.display() + " in " + failure.file + "\n";
    return state;
  }
  std::string state;
  const std::map<std::string, OutputFile> output(model.output().files.begin(), model.output().files.end());
  for (const auto& [key, file] : output) {
    std::string bytes;
    if (file.page) {
      if (!model.site().render(model.site().pages()[*file.page], bytes).ok()) bytes = "(the page no longer renders)";
    } else {
      std::optional<FileStamp> stamp;
      if (!files.read(file.source, bytes, stamp).ok()) bytes = "(the copy's source does not read)";
    }
    state += key + "=" + bytes + "\n";
  }
  return state;
}

}  // namespace tarnel::site::testing
