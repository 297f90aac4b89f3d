// The program entry: one run, one report, exit status 0 or 1.
#include <csignal>
#include <string>
#include <vector>

#include "report.h"
#include "run.h"

int main(int argc, char** argv) {
  // A reader that went away must surface as a failed write, not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  const tarnel::OutputStreams streams = tarnel::claim_standard_streams();
  const std::vector<std::string> arguments(argv, argv + argc);
  return tarnel::report(tarnel::run(arguments), streams);
}
