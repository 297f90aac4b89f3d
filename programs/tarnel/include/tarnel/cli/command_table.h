#pragma once
// The program's identity and its five commands.

#include <array>
#include <cstddef>

#include "tarnel/result.h"
#include "tovi/tovi.h"

namespace tarnel::cli {

inline constexpr const char* kProgramName = "Tarnel";
inline constexpr const char* kProgramVersion = "0.2.1";

enum class CommandId { Build, Test, Clean, Version, Help };

struct Command {
  CommandId id;
  const char* name;
  bool takes_data;  // the project path
  const char* description;
};

/// Declaration order: the usage text is derived from it and one-letter forms resolve against it.
inline constexpr std::array<Command, 5> kCommands = {{
    {CommandId::Build, "build", true, "builds a Tarnel project"},
    {CommandId::Test, "test", true, "tests whether a Tarnel project can be built"},
    {CommandId::Clean, "clean", true, "cleans a Tarnel project"},
    {CommandId::Version, "version", false, "displays version information"},
    {CommandId::Help, "help", false, "displays usage information"},
}};

/// The order in which commands are looked for: the first one given wins, wherever it stood on the
/// command line.
inline constexpr std::array<CommandId, 5> kDispatchOrder = {
    CommandId::Clean, CommandId::Build, CommandId::Test, CommandId::Version, CommandId::Help,
};

/// The table entry of a command.
constexpr const Command& command(CommandId id) { return kCommands[static_cast<std::size_t>(id)]; }

constexpr bool table_is_indexed_by_id() {
  for (std::size_t i = 0; i < kCommands.size(); ++i) {
    if (kCommands[i].id != static_cast<CommandId>(i)) return false;
  }
  return true;
}
static_assert(table_is_indexed_by_id(), "kCommands must list the commands in CommandId order");

/// Declares every command of the table in the store, in table order.
Status declare_commands(tovi::ArgumentStore& store);

/// The first command of the dispatch order that was given, or nullptr when none was.
const Command* selected_command(const tovi::ArgumentStore& store);

}  // namespace tarnel::cli
