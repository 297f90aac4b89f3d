#pragma once
// The preview server: one thread, one event loop over the listening socket, the connections, the file
// watcher, the timers and the signals. Long refreshes run in slices between events.

#include <cstdint>
#include <string>
#include <vector>

#include "tarnel/watch/allocation_point.h"

namespace tarnel::serve {

struct ServerOptions {
  std::string project;  // as typed
  std::string bind = "127.0.0.1";
  unsigned short port = 4747;
  std::vector<std::string> allowed_hosts;  // names answered besides localhost and IP addresses
};

/// Serves until SIGINT or SIGTERM; returns the exit status (1 when it cannot listen).
int run_server(const ServerOptions& options);

/// The server's handlers that can run out of memory, each of which catches that at its own boundary.
/// For the tests, the environment variable TARNEL_SERVE_TEST_OUT_OF_MEMORY naming one of them ("accept",
/// "heartbeat", "request", "settle", "slice", "read", and the watcher's "watch" and "poll") makes its
/// first run fail as if its first allocation had; without it nothing changes.
/// The hook itself lives with the watcher (tarnel/watch/allocation_point.h), whose handlers are among them.
using watch::allocation_point;
using watch::Handler;

}  // namespace tarnel::serve
