/*
 * Takes a hostile case from its generated project to a result that a test can compare. run_case
 * replaces the whole "site" directory, earlier output included, so a test reads what a run
 * produced with contents before it starts the next one.
 */
#include "hostile_test.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace tarnel::hostile {

e2e::RunResult Hostile::run_case(const Case& c, std::size_t size) const {
  std::filesystem::remove_all(scratch_.path_of("site"));
  const std::string failed = write_project(scratch_.path_of("site"), c.make(size));
  if (!failed.empty()) ADD_FAILURE() << "cannot write the project: " << failed;
  return scratch_.run({std::string(c.command), "site"});
}

std::string Hostile::contents(std::string_view relative) const {
  std::ifstream file(scratch_.path_of(relative), std::ios::binary);
  std::ostringstream text;
  // Inserting an empty or unopened file sets the fail bit of `text`, yet str() still gives "".
  text << file.rdbuf();
  return text.str();
}

std::string success_text(const Case& c, std::size_t pages) {
  if (c.command == "build") return "Project at path \"site\" built.\n";
  return "Project at path \"site\" with " + std::to_string(pages) + " files tested.\n";
}

testing::AssertionResult same_text(std::string_view actual, std::string_view expected) {
  if (actual == expected) return testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  // Both excerpts begin up to 20 bytes before the difference: at byte 100 they start at 80, at
  // byte 5 they start at 0. `from` is at most the shorter size, so substr cannot throw.
  const std::size_t from = at < 20 ? 0 : at - 20;
  return testing::AssertionFailure() << "the texts differ at byte " << at << " (sizes " << actual.size() << " and "
                                     << expected.size() << "): \"" << actual.substr(from, 60) << "\" instead of \""
                                     << expected.substr(from, 60) << "\"";
}

}  // namespace tarnel::hostile
