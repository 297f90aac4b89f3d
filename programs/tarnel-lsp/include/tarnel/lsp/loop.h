#pragma once
// The language server's event loop: one thread, one Boost.Asio loop over the client's input and the
// watchers of the projects the server opens. Messages are read and answered as they come; a change on
// disk is taken in as the preview takes it (the watcher's change set into the project's next look);
// the diagnostics of the changed projects go out only when no input is waiting.

#include <string_view>

#include "tarnel/lsp/server.h"

namespace tarnel::lsp {

/// Serves the client on the descriptor `input` (left open) until it sends exit or closes its side,
/// writing each message body with `write`. Returns the process's exit status.
int serve(int input, const Server::Send& write, const Server::OpenProject& open = open_project);

}  // namespace tarnel::lsp
