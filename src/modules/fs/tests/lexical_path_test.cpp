/*
 * Checks, on path text alone, how a path is split into last component, final name and parent; the
 * tests create no files.
 */
#include "lexical_path.h"

#include <gtest/gtest.h>

namespace tarnel::fs::detail {
namespace {

// Keeps an absent part apart from an empty one: the parent of "assets" is "", while "/" has none.
constexpr const char* kNone = "<none>";

std::string shown(std::optional<std::string_view> part) { return part ? std::string(*part) : kNone; }

// Trailing slashes and dots are skipped, but a dot further in stays: "site/./img" has the parent
// "site/.". The paths "/", "." and ".." have a last component but no final name.
TEST(LexicalPath, FindsTheLastComponentFinalNameAndParent) {
  struct Case {
    const char* path;
    const char* last;
    const char* name;
    const char* parent;
  } cases[] = {
      {"assets", "assets", "assets", ""},
      {"assets/", "assets", "assets", ""},
      {"assets//", "assets", "assets", ""},
      {"assets/.", "assets", "assets", ""},
      {"site/assets/img", "img", "img", "site/assets"},
      {"site//assets/./", "assets", "assets", "site"},
      {"site/./img", "img", "img", "site/."},
      {"/", "/", kNone, kNone},
      {"//", "/", kNone, kNone},
      {"/tmp", "tmp", "tmp", "/"},
      {".", ".", kNone, ""},
      {"./", ".", kNone, ""},
      {"./a", "a", "a", "."},
      {"..", "..", kNone, ""},
      {"site/..", "..", kNone, "site"},
      {".hidden", ".hidden", ".hidden", ""},
      {"", kNone, kNone, kNone},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown(last_component(c.path)), c.last) << c.path;
    EXPECT_EQ(shown(final_name(c.path)), c.name) << c.path;
    EXPECT_EQ(shown(parent_path(c.path)), c.parent) << c.path;
  }
}

}  // namespace
}  // namespace tarnel::fs::detail
