/*
 * Tables of paths and expected results for joining, taking apart and stripping paths. They are
 * plain text cases and need no files on disk. The tables record the edge cases callers can depend
 * on: repeated slashes, "." and ".." in different places, the root and the empty path.
 */
#include "tarnel/path.h"

#include <gtest/gtest.h>

namespace tarnel {
namespace {

// Joining adds at most one slash and tidies nothing, so "site//" keeps both of its slashes and
// "../up" stays unresolved.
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
  for (const auto& c : cases) EXPECT_EQ(join_path(c.path, c.name), c.expected) << c.path << " + " << c.name;
}

// Stands for a missing result, so the tables can tell it from an empty one: "name." has an empty
// extension, "site/README" has none.
constexpr const char* kNone = "<none>";

// Returning std::string makes the comparisons with the tables' C strings compare characters, not
// pointers.
std::string shown(std::optional<std::string_view> part) { return part ? std::string(*part) : kNone; }

TEST(PathParts, FollowTheComponentRules) {
  // All four functions are checked on each path because they share the same component rules.
  // "site/posts/." acts like "site/posts" since a later "." is skipped, yet "." alone has an empty
  // parent and no name. For "site/.." the parent is "site", as ".." is a component but not a file
  // name.
  struct Case {
    const char* path;
    const char* name;
    const char* stem;
    const char* ext;
    const char* parent;
  } cases[] = {
      {"site/posts/hello.epellum", "hello.epellum", "hello", "epellum", "site/posts"},
      {"hello.epellum", "hello.epellum", "hello", "epellum", ""},
      {"a.tar.gz", "a.tar.gz", "a.tar", "gz", ""},
      {"site/.hidden", ".hidden", ".hidden", kNone, "site"},
      {"site/README", "README", "README", kNone, "site"},
      {"name.", "name.", "name", "", ""},
      {"site/posts/", "posts", "posts", kNone, "site"},
      {"site/posts/.", "posts", "posts", kNone, "site"},
      {"site//posts", "posts", "posts", kNone, "site"},
      {"/top", "top", "top", kNone, "/"},
      {"./a", "a", "a", kNone, "."},
      {"", kNone, kNone, kNone, kNone},
      {"/", kNone, kNone, kNone, kNone},
      {".", kNone, kNone, kNone, ""},
      {"site/..", kNone, kNone, kNone, "site"},
      {"..", kNone, kNone, kNone, ""},
      {"//", kNone, kNone, kNone, kNone},
      {"./", kNone, kNone, kNone, ""},
      {"site/./img", "img", "img", kNone, "site"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown(file_name(c.path)), c.name) << c.path;
    EXPECT_EQ(shown(file_stem(c.path)), c.stem) << c.path;
    EXPECT_EQ(shown(extension(c.path)), c.ext) << c.path;
    EXPECT_EQ(shown(parent_path(c.path)), c.parent) << c.path;
  }
}

// Unlike file_name, last_component also returns "/", "." and "..", so only the empty path has no
// answer.
TEST(LastComponent, IsTheRootADotOrAName) {
  const std::pair<const char*, const char*> cases[] = {
      {"assets", "assets"}, {"assets//", "assets"}, {"assets/.", "assets"}, {"/", "/"}, {"//", "/"},
      {".", "."},           {"./", "."},            {"site/..", ".."},      {"", kNone},
  };
  for (const auto& [path, last] : cases) EXPECT_EQ(shown(last_component(path)), last) << path;
}

// Whole components must match, so "site" is no prefix of "sitemap/posts". Equal paths leave an
// empty rest, which differs from no match, and an empty prefix matches with the whole path left
// over.
TEST(StripPrefix, ComparesComponentByComponent) {
  struct Case {
    const char* path;
    const char* prefix;
    const char* rest;
  } cases[] = {
      {"site/posts", "site", "posts"},
      {"site/posts", "site/", "posts"},
      {"site//posts/deep", "site", "posts/deep"},
      {"site/./posts", "site", "posts"},
      {"site", "site", ""},
      {"site", "site/", ""},
      {"./site/posts", "./site", "posts"},
      {"sitemap/posts", "site", kNone},
      {"/abs/posts", "site", kNone},
      {"other", "site", kNone},
      {"", "", ""},
      {"posts", "", "posts"},
      {"site/../x", "site", "../x"},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(strip_prefix(c.path, c.prefix)), c.rest) << c.path << " - " << c.prefix;
}

}  // namespace
}  // namespace tarnel
