/*
 * Turns the program's arguments into a CommandLine or a failure text. The option table is declared
 * to a tovi store, the store parses the arguments, and only then are flags and data read from it.
 * Port numbers and the count of projects are checked here; whether the project directory exists is
 * left to main.
 */
#include "tarnel/serve/command_line.h"

#include <charconv>

#include "tovi/tovi.h"

namespace tarnel::serve {
namespace {

Result<unsigned short> parse_port(const std::string& text) {
  unsigned value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // from_chars stops at the first character that is no digit without reporting an error, so "80x"
  // gives 80 and only stop != end refuses it. 70000 fits in unsigned, so the range test sees it
  // before the cast could wrap it.
  if (text.empty() || error != std::errc() || stop != end || value > 65535) {
    return fail("\"" + text + "\" is not a port number (0 to 65535)");
  }
  return static_cast<unsigned short>(value);
}

struct Option {
  const char* name;
  const char* letter;
  bool takes_data;
};

constexpr Option kOptions[] = {
    {"help", "h", false},  {"version", "V", false},       {"check", "", false}, {"port", "p", true},
    {"bind", "b", true},   {"allowed-host", "", true},   {"new", "", true},
};

}  // namespace

Result<CommandLine> parse_command_line(const std::vector<std::string>& arguments) {
  tovi::ArgumentStore store("tarnel-serve", kVersion, tovi::Syntax::Options);
  for (const Option& option : kOptions) {
    if (auto declared = store.add_option(option.name, option.letter, option.takes_data, ""); !declared) {
      return declared.take_failure();
    }
  }
  if (auto parsed = store.parse(arguments); !parsed) return parsed.take_failure();

  CommandLine line;
  line.help = store.is_set("help");
  line.version = store.is_set("version");
  line.check = store.is_set("check");
  // An option given again overrides what it said before.
  for (const std::string& text : store.get_all_data("port")) {
    // Each value is checked, even one that a later --port overrides.
    auto port = parse_port(text);
    if (!port) return port.take_failure();
    line.port = *port;
  }
  if (const auto binds = store.get_all_data("bind"); !binds.empty()) line.bind = binds.back();
  line.allowed_hosts = store.get_all_data("allowed-host");
  // --new DIR names the project it makes.
  std::vector<std::string> projects = store.get_all_data("new");
  line.create = !projects.empty();
  // Operands go after the data of --new, so "--new a b" gives {a, b} and the failure names "b".
  projects.insert(projects.end(), store.operands().begin(), store.operands().end());
  if (projects.size() > 1) return fail("one project only: \"" + projects[1] + "\" is one too many");
  if (!projects.empty()) line.project = projects.front();
  if (projects.empty() && !line.help && !line.version) return fail("a project directory is needed");
  return line;
}

}  // namespace tarnel::serve
