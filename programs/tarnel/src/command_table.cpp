/*
 * Declares the table's commands in an argument store and picks the one to run from those given.
 */
#include "tarnel/cli/command_table.h"

namespace tarnel::cli {

Status declare_commands(tovi::ArgumentStore& store) {
  for (const Command& entry : kCommands) {
    Status declared = store.add_argument(entry.name, entry.takes_data, entry.description);
    if (!declared) return declared;
  }
  return {};
}

const Command* selected_command(const tovi::ArgumentStore& store) {
  for (CommandId id : kDispatchOrder) {
    // With both "build" and "clean" given, clean is returned.
    if (store.is_set(command(id).name)) return &command(id);
  }
  return nullptr;
}

}  // namespace tarnel::cli
