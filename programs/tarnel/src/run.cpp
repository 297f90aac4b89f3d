/*
 * Turns the process's argument list into one command's text or a TarnelError. The run function
 * declares the commands on a fresh store, checks and parses the arguments after the program name,
 * and only then asks which command was selected, so no handler starts on a command line that fails
 * to parse. Version and help are answered from the store itself, while build, test and clean pass
 * their path to one of the caller's handlers.
 */
#include "tarnel/cli/run.h"

#include <algorithm>

#include "tarnel/cli/command_table.h"
#include "tarnel/utf8.h"
#include "tovi/tovi.h"

namespace tarnel::cli {
namespace {

Failure<TarnelError> unrecognized_arguments() { return fail(TarnelError::message(kUnrecognizedArguments)); }

// Gives a reference into `handlers`, valid only as long as that object. The default stands for
// Build: run_command sends just the three project commands here.
const ProjectHandler& handler_for(CommandId id, const ProjectHandlers& handlers) {
  switch (id) {
    case CommandId::Clean: return handlers.clean;
    case CommandId::Test: return handlers.test;
    default: return handlers.build;
  }
}

TarnelResult<std::string> run_project_command(const Command& selected, const tovi::ArgumentStore& store,
                                              const ProjectHandlers& handlers) {
  // A command given twice runs with the data of its first occurrence.
  Result<std::string> project_path = store.get_data(selected.name);
  if (!project_path) return fail(TarnelError::tovi(std::move(project_path).error()));
  // The handler's result goes back as it is, failures included, without the Tovi wrapping used
  // above.
  return handler_for(selected.id, handlers)(*project_path);
}

TarnelResult<std::string> run_command(const Command& selected, const tovi::ArgumentStore& store,
                                      const ProjectHandlers& handlers) {
  switch (selected.id) {
    case CommandId::Version:
      return store.version_text();
    case CommandId::Help: {
      Result<std::string> usage = store.help_text();
      if (!usage) return fail(TarnelError::tovi(std::move(usage).error()));
      return std::move(*usage);
    }
    case CommandId::Build:
    case CommandId::Test:
    case CommandId::Clean:
      return run_project_command(selected, store, handlers);
  }
  // Reached only when the id equals none of the enumerators handled above.
  return unrecognized_arguments();
}

}  // namespace

TarnelResult<std::string> run(const std::vector<std::string>& process_arguments, const ProjectHandlers& handlers) {
  tovi::ArgumentStore store(kProgramName, kProgramVersion);
  Status declared = declare_commands(store);
  if (!declared) return fail(TarnelError::tovi(std::move(declared).error()));

  // Covers an empty list as well as a lone program name, and keeps `begin() + 1` below within the
  // vector.
  if (process_arguments.size() <= 1) return unrecognized_arguments();
  // The program name is never shown or interpreted, so only the arguments after it must be text.
  const std::vector<std::string> arguments(process_arguments.begin() + 1, process_arguments.end());
  if (!std::all_of(arguments.begin(), arguments.end(), utf8::is_valid)) {
    return fail(TarnelError::message(kArgumentsNotUtf8));
  }

  Status parsed = store.parse(arguments);
  if (!parsed) return fail(TarnelError::tovi(std::move(parsed).error()));
  const Command* selected = selected_command(store);
  // A parse can succeed without naming a command, as with a lone "-".
  if (selected == nullptr) return unrecognized_arguments();
  return run_command(*selected, store, handlers);
}

}  // namespace tarnel::cli
