/*
 * Pins the text that TarnelError::display gives for errors built by its factory functions. The
 * table pairs each error with its expected output: a label and the detail in quotes, except for
 * message, whose detail comes out unchanged.
 */
#include "tarnel/error.h"

#include <gtest/gtest.h>

namespace tarnel {
namespace {

TEST(TarnelError, PrefixesAndQuotesEveryVariantButMessage) {
  struct Case {
    // The newline cases show the difference: templating turns a line break into a backslash and
    // "n", while message keeps it as a real line break.
    TarnelError error;
    const char* display;
  } cases[] = {
      {TarnelError::tovi("Unexpected end of token stream."), "Tovi error: \"Unexpected end of token stream.\""},
      {TarnelError::vkd("missing field `dist_dir`"), "VKD error: \"missing field `dist_dir`\""},
      {TarnelError::pellum("Expected an inline element."), "Pellum error: \"Expected an inline element.\""},
      {TarnelError::string_prefix("prefix not found"), "String prefix error: \"prefix not found\""},
      {TarnelError::templating("a\nb"), "Templating error: \"a\\nb\""},
      {TarnelError::walk("IO error for operation on x: y"), "Walk error: \"IO error for operation on x: y\""},
      {TarnelError::filesystem("Path \"dist/a\" exists"), "Filesystem error: \"Path \\\"dist/a\\\" exists\""},
      {TarnelError::io("No such file or directory (os error 2)"),
       "I/O error: \"No such file or directory (os error 2)\""},
      {TarnelError::message("Unrecognized argument(s).\nUse the \"--help\" flag."),
       "Unrecognized argument(s).\nUse the \"--help\" flag."},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.display(), c.display);
}

}  // namespace
}  // namespace tarnel
