#pragma once
// What a site model shows, in one string to compare with a fresh model's.

#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "tarnel/site/model.h"

namespace tarnel::site::testing {

/// The failure text and file, or every output file's key and bytes (pages rendered, copies read).
/// Used by the tests and the fuzz target alike, so no test framework here.
inline std::string state_of(const SiteModel& model) {
  if (model.failure()) return "failure: " + model.failure()->display() + " in " + model.failure()->file;
  std::string state;
  const std::map<std::string, OutputFile> files(model.output().files.begin(), model.output().files.end());
  for (const auto& [key, file] : files) {
    std::string bytes;
    if (file.page) {
      if (!model.site().render(model.site().pages()[*file.page], bytes).ok()) bytes = "(the page no longer renders)";
    } else {
      std::ifstream in(file.source, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    state += key + "=" + bytes + "\n";
  }
  return state;
}

}  // namespace tarnel::site::testing
