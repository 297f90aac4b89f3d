// tarnel-serve: the preview server, and `--check`, the build's failures in the form editors read.
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnel/serve/command_line.h"
#include "tarnel/serve/new_project.h"
#include "tarnel/serve/preview.h"
#include "tarnel/serve/server.h"
#include "tarnel/file.h"
#include "tarnel/site/diagnostics.h"
#include "tarnel/site/model.h"

namespace {

using tarnel::serve::CommandLine;

int check(const std::string& project) {
  tarnel::site::SiteModel model(project, tarnel::site::SiteModel::Mode::Preview);
  // Read as the preview's first build reads (its refresh takes the walk and the reads by position, with
  // no table of reads by path); a first refresh checks every stamp all the same.
  while (!model.read_ahead(static_cast<std::size_t>(-1))) {
  }
  model.refresh(tarnel::site::ChangeSet{});
  // Each failure at the place where it is fixed, as the language server shows it.
  const auto located = tarnel::site::locate_failures(tarnel::site::project_failures(model), project,
                                                     [](const std::string& path) -> std::optional<std::string> {
                                                       auto text = tarnel::read_text_file(path);
                                                       if (!text) return std::nullopt;
                                                       return std::move(*text);
                                                     });
  for (const auto& failure : located) std::fprintf(stderr, "%s\n", tarnel::site::failure_line(failure).c_str());
  if (located.empty()) std::printf("%s: %zu pages, no errors\n", project.c_str(), model.site().pages().size());
  // The model's memory goes back with the process; freeing it piece by piece would only take time.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(located.empty() ? 0 : 1);
}

int run(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  auto parsed = tarnel::serve::parse_command_line(arguments);
  if (!parsed) {
    std::fprintf(stderr, "tarnel-serve: %s\n%s", parsed.error().c_str(), tarnel::serve::kUsage);
    return 2;
  }
  const CommandLine& line = *parsed;
  if (line.help) {
    std::printf("%s", tarnel::serve::kHelp);
    return 0;
  }
  if (line.version) {
    std::printf("tarnel-serve v.%s\n", tarnel::serve::kVersion);
    return 0;
  }
  if (line.create) {
    const std::string starter = tarnel::serve::installed_starter();
    if (auto made = tarnel::serve::copy_starter(starter, line.project); !made) {
      std::fprintf(stderr, "tarnel-serve: %s.\n", made.error().c_str());
      return 1;
    }
    std::fprintf(stderr, "Made \"%s\" from the starter site.\n", line.project.c_str());
  }
  struct stat status {};
  if (::stat(line.project.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    std::fprintf(stderr, "tarnel-serve: the project directory \"%s\" does not exist.\n", line.project.c_str());
    return 1;
  }
  if (line.check) return check(line.project);
  return tarnel::serve::run_server({line.project, line.bind, line.port, line.allowed_hosts});
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  // Memory running out is the one failure that comes as an exception, thrown by the standard library's
  // containers; like `tarnel`, the program then ends with one line and status 1 instead of an abort.
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("Out of memory.\n", stderr);
    return 1;
  }
}
