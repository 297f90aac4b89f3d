/*
 * Checks join_path() against a table of path, name and expected result, covering empty parts,
 * absolute names and dots left as written.
 */
#include "tarnel/base/path.h"

#include <gtest/gtest.h>

namespace tarnel {
namespace {

TEST(JoinPath, JoinsWithoutNormalising) {
  struct Case {
    const char* path;
    const char* name;
    const char* expected;
  } cases[] = {
      {"site", "config.vkd", "site/config.vkd"},
      {"site/", "config.vkd", "site/config.vkd"},
      {"", "config.vkd", "config.vkd"},
      {"site", "/var/www", "/var/www"},
      {"site", "../up", "site/../up"},
      {"./site", ".", "./site/."},
      {"site", "", "site/"},
      {"site//", "a", "site//a"},
  };
  // The inputs are printed on failure, since the table's rows share this line.
  for (const auto& c : cases) EXPECT_EQ(join_path(c.path, c.name), c.expected) << c.path << " + " << c.name;
}

}  // namespace
}  // namespace tarnel
