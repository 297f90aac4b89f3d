// The program entry: one run, one report, exit status 0 or 1.
#include <csignal>
#include <new>
#include <string>
#include <vector>

#include "tarnel/cli/report.h"
#include "tarnel/cli/run.h"

int main(int argc, char** argv) {
  // A reader that went away must surface as a failed write, not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  const tarnel::cli::OutputStreams streams = tarnel::cli::claim_standard_streams();
  // Memory running out is the one failure that comes as an exception, thrown by the standard library's
  // containers; it ends the run with one line and status 1 like every other failure. A build renders
  // every page before it writes one, so a build that runs out of memory has written nothing.
  try {
    const std::vector<std::string> arguments(argv, argv + argc);
    return tarnel::cli::report(tarnel::cli::run(arguments), streams);
  } catch (const std::bad_alloc&) {
    return tarnel::cli::report_out_of_memory(streams);
  }
}
