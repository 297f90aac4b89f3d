#pragma once
// The command line of tarnel-serve.

#include <string>
#include <vector>

#include "tarnel/result.h"

namespace tarnel::serve {

inline constexpr const char* kVersion = "0.2.1";

inline constexpr const char* kUsage =
    "Usage: tarnel-serve PROJECT [--port N] [--bind ADDRESS] [--allowed-host NAME]...\n"
    "       tarnel-serve --new DIR [--port N] [--bind ADDRESS] [--allowed-host NAME]...\n"
    "       tarnel-serve --check PROJECT\n"
    "       tarnel-serve --help | --version\n";

inline constexpr const char* kHelp =
    "tarnel-serve: a live preview of a Tarnel project.\n"
    "\n"
    "Usage: tarnel-serve PROJECT [--port N] [--bind ADDRESS] [--allowed-host NAME]...\n"
    "       tarnel-serve --new DIR [--port N] [--bind ADDRESS] [--allowed-host NAME]...\n"
    "       tarnel-serve --check PROJECT\n"
    "       tarnel-serve --help | --version\n"
    "\n"
    "Serves from memory exactly what `tarnel build PROJECT` would write, rebuilds what a change affects as\n"
    "files change, and reloads the pages open in a browser (a changed style sheet is swapped in place).\n"
    "Nothing is written to disk.\n"
    "\n"
    "Options:\n"
    "  --port N             listen on port N (default 4747; 0 takes a free port)\n"
    "  --bind ADDRESS       listen on ADDRESS (default 127.0.0.1; any other lets other machines read the\n"
    "                       project, drafts and all)\n"
    "  --allowed-host NAME  answer requests that name the host NAME too (again for more names); else only\n"
    "                       IP addresses, localhost and names under .localhost are answered, so that no web\n"
    "                       site can read the preview through a name of its own (DNS rebinding)\n"
    "  --new DIR            make the new directory DIR a copy of the starter site, then serve it; refused\n"
    "                       when DIR exists or its parent directory does not\n"
    "  --check              build once in memory, print each failure as FILE:LINE:COL: MESSAGE, exit 1 on\n"
    "                       any failure and 0 otherwise\n"
    "  --help               print this text\n"
    "  --version            print the version\n";

struct CommandLine {
  std::string project;
  std::string bind = "127.0.0.1";
  unsigned short port = 4747;
  std::vector<std::string> allowed_hosts;
  bool create = false;  // --new: the project is made from the starter first
  bool check = false;
  bool help = false;
  bool version = false;
};

/// Reads the arguments (without the program name) with tovi's option syntax. Options may come before or
/// after the project, as "--port N" or "--port=N"; after "--" every argument is a project. Fails with a
/// one-line reason.
Result<CommandLine> parse_command_line(const std::vector<std::string>& arguments);

}  // namespace tarnel::serve
