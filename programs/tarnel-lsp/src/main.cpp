// tarnel-lsp: the language server of Tarnel's pages, layouts and VKD files, on standard input and output.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "tarnel/lsp/framing.h"
#include "tarnel/lsp/loop.h"
#include "tarnel/lsp/server.h"

namespace {

constexpr const char* kHelp =
    "Usage: tarnel-lsp [--stdio | --help | --version]\n"
    "\n"
    "The language server of Tarnel: speaks the Language Server Protocol on standard input and output.\n"
    "An editor starts it; it ends when the editor sends exit or closes its input.\n";

// Writes all of `bytes` to standard output; a client that went away ends nothing here (the input closes).
void write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

int serve() {
  return tarnel::lsp::serve(STDIN_FILENO, [](std::string_view body) { write_all(tarnel::lsp::frame(body)); });
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  if (argc > 1) {
    const std::string_view argument = argv[1];
    if (argument == "--help" || argument == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (argument == "--version" || argument == "-V") {
      std::printf("tarnel-lsp v.%s\n", tarnel::lsp::kVersion);
      return 0;
    }
    // Editors pass --stdio; standard input and output are the only channel.
    if (argument != "--stdio") {
      std::fprintf(stderr, "tarnel-lsp: unknown argument \"%s\"\n%s", argv[1], kHelp);
      return 2;
    }
  }
  // Memory running out is the one failure that comes as an exception; it ends the server with a message.
  try {
    return serve();
  } catch (const std::bad_alloc&) {
    std::fputs("tarnel-lsp: out of memory\n", stderr);
    return 1;
  }
}
