#pragma once
// The out-of-memory test hook of the event loops' handlers (the preview server's and the watcher's):
// each handler that can run out of memory catches that at its own boundary, and calls allocation_point
// where its work begins. A program that takes the hook from its environment names the handler whose
// first run is to fail as if its first allocation had; without that nothing changes.

#include <cstdint>

namespace tarnel::watch {

enum class Handler : std::uint8_t { None, Accept, Heartbeat, Request, Settle, Slice, Read, Watch, Poll };

/// The handler whose next run fails at its allocation point (once), or None.
void fail_first_run(Handler handler);

/// Where a handler's work begins: the test hook's failure, once, in the handler it names.
void allocation_point(Handler handler);

}  // namespace tarnel::watch
