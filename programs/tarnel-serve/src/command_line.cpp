#include "tarnel/serve/command_line.h"

#include <charconv>

namespace tarnel::serve {
namespace {

Result<unsigned short> parse_port(const std::string& text) {
  unsigned value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end || value > 65535) {
    return fail("\"" + text + "\" is not a port number (0 to 65535)");
  }
  return static_cast<unsigned short>(value);
}

}  // namespace

Result<CommandLine> parse_command_line(const std::vector<std::string>& arguments) {
  CommandLine line;
  bool have_project = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string argument = arguments[i];
    std::string value;
    bool has_value = false;
    if (argument.starts_with("--") && argument.find('=') != std::string::npos) {
      value = argument.substr(argument.find('=') + 1);
      argument = argument.substr(0, argument.find('='));
      has_value = true;
    }
    const auto take_value = [&]() -> Result<std::string> {
      if (has_value) return value;
      if (i + 1 >= arguments.size()) return fail("the option " + argument + " needs a value");
      return arguments[++i];
    };
    if (argument == "--help" || argument == "-h") {
      line.help = true;
    } else if (argument == "--version" || argument == "-V") {
      line.version = true;
    } else if (argument == "--check") {
      line.check = true;
    } else if (argument == "--port" || argument == "-p") {
      auto text = take_value();
      if (!text) return text.take_failure();
      auto port = parse_port(*text);
      if (!port) return port.take_failure();
      line.port = *port;
    } else if (argument == "--bind" || argument == "-b") {
      auto text = take_value();
      if (!text) return text.take_failure();
      line.bind = *text;
    } else if (argument == "--") {
      if (i + 1 < arguments.size() && !have_project) {
        line.project = arguments[++i];
        have_project = true;
      }
    } else if (argument.starts_with("-") && argument != "-") {
      return fail("unknown option " + arguments[i]);
    } else if (have_project) {
      return fail("one project only: \"" + arguments[i] + "\" is one too many");
    } else {
      line.project = argument;
      have_project = true;
    }
    if (has_value && argument != "--port" && argument != "--bind") {
      return fail("the option " + argument + " takes no value");
    }
  }
  if (line.help || line.version) return line;
  if (!have_project) return fail("a project directory is needed");
  return line;
}

}  // namespace tarnel::serve
