#pragma once
// The one question every server test asks: does what tarnel-serve serves now equal what `tarnel build`
// writes for the project as it is now? The project is copied (keeping each folder's listing order, which
// decides the order of iteration listings), the copy is built in a temporary directory with the same
// project path text, and every file of its output is asked for at its address.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "serve/http_client.h"

namespace tarnel::serve_test {

/// What the reload script adds to each page document, and nothing else differs.
inline constexpr const char* kReloadSuffix = "<script src=\"/__tarnel/reload.js\"></script>\n";

/// Copies the tree at `from` to `to` (which must not exist): files with their bytes and permission bits,
/// symbolic links as links, and every folder's entries in the order the system lists them in `from`.
/// An empty text on success, else what went wrong.
std::string copy_tree_in_order(const std::string& from, const std::string& to);

/// A clean build of a copy of a project.
struct CleanBuild {
  e2e::RunResult run;               // how `tarnel build` ended
  e2e::FileTree output;             // the output directory's files, relative to it
  std::set<std::string> documents;  // which of them are page documents ("index.html", "a/b/index.html")
  std::string problem;              // set when the copy or the build could not be made at all
};

/// Copies `directory`/`project` into a fresh directory below `work` and runs `tarnel build project` there,
/// through `launcher` when one is given (`setpriv` to build as the user the server runs as; the fresh
/// directory is then opened to everyone).
CleanBuild build_copy(const std::string& directory, const std::string& project, const std::string& work,
                      const std::vector<std::string>& launcher = {});

/// The addresses of one output file: a page document at its three forms, a copied file at its path.
std::vector<std::string> addresses_of(const std::string& relative, bool document);

/// Settles the server (GET /__tarnel/sync) and compares everything it serves with `build`. Addresses
/// served now are added to `ever_served`; those served before and not now must answer 404. Returns the
/// differences, empty when there are none.
std::vector<std::string> compare_with_build(HttpClient& client, const CleanBuild& build,
                                            std::set<std::string>& ever_served);

/// Passes when `report` (of the differences found) is empty; else fails showing it.
inline testing::AssertionResult no_difference(const std::string& report) {
  if (report.empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << report;
}

}  // namespace tarnel::serve_test
