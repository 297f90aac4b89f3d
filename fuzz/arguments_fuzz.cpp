// The argument list: any list of arguments must end in exactly one text, and what the run answers must
// agree with what the argument store says was given. Arguments are separated by NUL bytes, the one byte
// a process argument cannot hold.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tarnel/cli/command_table.h"
#include "tarnel/cli/run.h"
#include "support.h"
#include "tarnel/utf8.h"
#include "tovi/tovi.h"

namespace {

using tarnel::fuzz::require;
using tarnel::fuzz::require_utf8;

// Empty arguments are kept: the bytes a, NUL, NUL, b give "a", "" and "b". Empty input gives one
// empty argument, not none.
std::vector<std::string> split_arguments(std::string_view bytes) {
  std::vector<std::string> arguments;
  std::size_t start = 0;
  // The bound includes size() so that a trailing NUL yields a last empty argument. After the final
  // piece, start is size() + 1 and the loop ends.
  while (start <= bytes.size()) {
    // With no further NUL, find returns npos and min turns it into the end of the input.
    const std::size_t end = std::min(bytes.find('\0', start), bytes.size());
    arguments.emplace_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return arguments;
}

// Each handler answers with its own name and path, such as "build(site)", and does no project
// work. The run's answer thus shows which handler ran and with what data, in the form
// expected_answer builds.
tarnel::cli::ProjectHandlers naming_handlers() {
  tarnel::cli::ProjectHandlers handlers;
  handlers.clean = [](const std::string& path) -> tarnel::TarnelResult<std::string> { return "clean(" + path + ")"; };
  handlers.build = [](const std::string& path) -> tarnel::TarnelResult<std::string> { return "build(" + path + ")"; };
  handlers.test = [](const std::string& path) -> tarnel::TarnelResult<std::string> { return "test(" + path + ")"; };
  return handlers;
}

tovi::ArgumentStore declared_store() {
  tovi::ArgumentStore store(tarnel::cli::kProgramName, tarnel::cli::kProgramVersion);
  require(tarnel::cli::declare_commands(store).ok(), "the command table declares");
  return store;
}

// What the run must answer when the store parsed `arguments`: the first command of the dispatch order
// that is set, with the data of its first occurrence.
std::string expected_answer(const tovi::ArgumentStore& store) {
  // The dispatch order decides, not the order in which the arguments were given.
  for (tarnel::cli::CommandId id : tarnel::cli::kDispatchOrder) {
    const tarnel::cli::Command& command = tarnel::cli::command(id);
    if (!store.is_set(command.name)) continue;
    switch (id) {
      case tarnel::cli::CommandId::Version: return store.version_text();
      case tarnel::cli::CommandId::Help: return *store.help_text();
      default: {
        auto data = store.get_data(command.name);
        require(data.ok(), "a set command that takes data has data");
        return std::string(command.name) + "(" + *data + ")";
      }
    }
  }
  // No command is set. The caller takes the empty string to mean that the run must fail.
  return {};
}

// The store's answers agree with each other after a parse.
void check_store(const tovi::ArgumentStore& store) {
  for (const tovi::ParsedArgument& parsed : store.parsed()) {
    auto spec = store.get_argument(parsed.name);
    require(spec.ok(), "every parsed name is declared");
    require(parsed.data.has_value() == spec->takes_data, "data is present exactly for arguments that take it");
  }
  for (const tarnel::cli::Command& command : tarnel::cli::kCommands) {
    auto parsed = store.get_parsed(command.name);
    require(store.is_set(command.name) == parsed.ok(), "is_set agrees with get_parsed");
    // A command that was not given has no data to compare.
    if (!parsed) continue;
    auto data = store.get_data(command.name);
    require(data.ok() == command.takes_data, "get_data succeeds exactly for arguments with data");
    if (data) require(*data == *parsed->data, "get_data gives the first occurrence's data");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> process_arguments{"tarnel"};
  // Empty input is kept apart to run the program with no arguments at all, since split_arguments
  // would give one empty argument.
  if (size > 0) {
    for (std::string& argument : split_arguments({reinterpret_cast<const char*>(data), size})) {
      process_arguments.push_back(std::move(argument));
    }
  }
  // The run gets the arguments unfiltered, invalid UTF-8 included, and a failure's text is checked
  // before the early returns below.
  const auto result = tarnel::cli::run(process_arguments, naming_handlers());
  if (!result) {
    const std::string shown = result.error().display();
    require(!shown.empty(), "a failure has a text");
    require_utf8(shown, "failure texts are UTF-8");
  }

  // The store parses the arguments without the program name that run expects first.
  const std::vector<std::string> arguments(process_arguments.begin() + 1, process_arguments.end());
  bool all_text = true;
  for (const std::string& argument : arguments) all_text = all_text && tarnel::utf8::is_valid(argument);
  // The comparison with the store covers only non-empty lists in which every argument is valid
  // UTF-8.
  if (!all_text || arguments.empty()) return 0;

  // A separate store parses the same arguments, as a second opinion on what the run should have
  // answered.
  tovi::ArgumentStore store = declared_store();
  const tarnel::Status parsed = store.parse(arguments);
  if (!parsed) {
    require(store.parsed().empty(), "a failed parse stores nothing");
    // The run and the store must agree on which lists are malformed.
    require(!result.ok(), "a failed parse fails the run");
    return 0;
  }
  check_store(store);
  const std::string expected = expected_answer(store);
  if (expected.empty()) {
    require(!result.ok(), "a run without a command fails");
    return 0;
  }
  require(result.ok() && *result == expected, "the run answers the first command of the dispatch order", expected);
  // A store parses once: even arguments it has just accepted are refused the second time. This
  // comes last, after the checks that read the first parse.
  require(!store.parse(arguments).ok(), "a second parse fails");
  return 0;
}
