/*
 * Pins down how parse_command_line reads arguments: one test covers accepted lines and the
 * resulting fields, the other the exact error text for refused ones. Each case parses its own
 * argument list, so the cases do not depend on one another.
 */
#include "tarnel/serve/command_line.h"

#include <gtest/gtest.h>

namespace tarnel::serve {
namespace {

TEST(CommandLine, ReadsTheProjectAndItsOptions) {
  auto line = parse_command_line({"--port", "0", "site", "--bind=::1"});
  // ASSERT stops the test here on a failed parse, before the fields of a missing result are read.
  ASSERT_TRUE(line.ok()) << line.error();
  EXPECT_EQ(line->project, "site");
  // Zero is a valid port and must stay distinct from the default of 4747 checked below.
  EXPECT_EQ(line->port, 0);
  EXPECT_EQ(line->bind, "::1");
  EXPECT_FALSE(line->check);

  auto defaults = parse_command_line({"site"});
  ASSERT_TRUE(defaults.ok());
  EXPECT_EQ(defaults->port, 4747);
  EXPECT_EQ(defaults->bind, "127.0.0.1");

  auto check = parse_command_line({"--check", "my site"});
  ASSERT_TRUE(check.ok());
  EXPECT_TRUE(check->check);
  EXPECT_EQ(check->project, "my site");

  // Help and version need no project directory, unlike the other command lines.
  EXPECT_TRUE(parse_command_line({"--help"})->help);
  EXPECT_TRUE(parse_command_line({"-h", "--port", "1"})->help);
  EXPECT_TRUE(parse_command_line({"-V"})->version);

  // Given again, an option overrides; --allowed-host adds a name each time.
  auto again = parse_command_line({"site", "-p", "1", "--port=2", "-b", "::1", "--bind", "0.0.0.0",
                                   "--allowed-host", "box.lan", "--allowed-host=Other:8080"});
  ASSERT_TRUE(again.ok()) << again.error();
  // The long and short spellings set the same field, so "--port=2" replaces the earlier "-p 1".
  EXPECT_EQ(again->port, 2);
  EXPECT_EQ(again->bind, "0.0.0.0");
  // Names are kept as typed, including case and port; parsing does not normalise them.
  EXPECT_EQ(again->allowed_hosts, (std::vector<std::string>{"box.lan", "Other:8080"}));

  // --new names the project it makes; after "--" every argument is a project.
  auto made = parse_command_line({"--new", "my-site", "--port", "0"});
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_TRUE(made->create);
  EXPECT_EQ(made->project, "my-site");
  EXPECT_FALSE(parse_command_line({"site"})->create);
  EXPECT_EQ(parse_command_line({"--", "--port"})->project, "--port");
  // A lone "-" is taken as a project name, not as an option.
  EXPECT_EQ(parse_command_line({"-"})->project, "-");
}

TEST(CommandLine, RefusesWhatItCannotRead) {
  // Each pair holds the arguments and the full expected message. Near misses are deliberate: 65536
  // is one past the highest port, "--port=" has an empty value where a final "--port" has none,
  // and "-hV" shows that short options cannot be bundled.
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{}, "a project directory is needed"},
      {{"--port", "80"}, "a project directory is needed"},
      {{"site", "--port"}, "the option --port needs a value"},
      {{"site", "--port", "http"}, "\"http\" is not a port number (0 to 65535)"},
      {{"site", "--port", "65536"}, "\"65536\" is not a port number (0 to 65535)"},
      {{"site", "--verbose"}, "unknown option --verbose"},
      {{"site", "other"}, "one project only: \"other\" is one too many"},
      {{"--check=yes", "site"}, "the option --check takes no value"},
      {{"-v", "site"}, "unknown option -v"},
      {{"-hV"}, "unknown option -hV"},
      {{"--port=", "site"}, "\"\" is not a port number (0 to 65535)"},
      {{"--new", "a", "b"}, "one project only: \"b\" is one too many"},
      {{"--new", "a", "--new", "b"}, "one project only: \"b\" is one too many"},
      {{"--new"}, "the option --new needs a value"},
      {{"site", "--allowed-host"}, "the option --allowed-host needs a value"},
      {{"--", "site", "--port", "1"}, "one project only: \"--port\" is one too many"},
  };
  for (const auto& [arguments, reason] : cases) {
    auto line = parse_command_line(arguments);
    // The reason is printed so that a line accepted by mistake can be traced to its case; the loop
    // ends there, whereas a wrong message lets it go on.
    ASSERT_FALSE(line.ok()) << reason;
    EXPECT_EQ(line.error(), reason);
  }
}

}  // namespace
}  // namespace tarnel::serve
