#pragma once
// The preview server: one thread, one event loop over the listening socket, the connections, the file
// watcher, the timers and the signals. Long refreshes run in slices between events.

#include <string>

namespace tarnel::serve {

struct ServerOptions {
  std::string project;  // as typed
  std::string bind = "127.0.0.1";
  unsigned short port = 4747;
};

/// Serves until SIGINT or SIGTERM; returns the exit status (1 when it cannot listen).
int run_server(const ServerOptions& options);

}  // namespace tarnel::serve
