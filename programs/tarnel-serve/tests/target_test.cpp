#include "tarnel/serve/target.h"

#include <gtest/gtest.h>

namespace tarnel::serve {
namespace {

struct TargetCase {
  const char* target;
  bool ok;
  const char* key;
  bool directory;
};

TEST(DecodeTarget, DecodesOnceAndRefusesWhatCouldLeaveTheOutput) {
  const TargetCase cases[] = {
      {"/", true, "", true},
      {"/index.html", true, "index.html", false},
      {"/posts/a", true, "posts/a", false},
      {"/posts/a/", true, "posts/a", true},
      {"/posts//a/./b?x=1#top", true, "posts/a/b", false},
      {"/a%20b/%C3%A9", true, "a b/\xC3\xA9", false},
      {"/%2e%2e/secret", false, "", false},  // ".." once decoded
      {"/%252e%252e/x", true, "%2e%2e/x", false},  // decoded once only: a name with "%" in it
      {"/a/../b", false, "", false},
      {"/..", false, "", false},
      {"/a%2F..%2Fb", false, "", false},  // an encoded "/" still separates after decoding
      {"/a%00b", false, "", false},
      {"/a%zz", false, "", false},
      {"/a%4", false, "", false},
      {"/a%", false, "", false},
      {"a/b", false, "", false},
      {"http://host/a", false, "", false},
      {"/...", true, "...", false},
      {"/a/.", true, "a", true},
  };
  for (const auto& c : cases) {
    const auto decoded = decode_target(c.target);
    ASSERT_EQ(decoded.ok(), c.ok) << c.target;
    if (!c.ok) continue;
    EXPECT_EQ(*decoded, (Target{c.key, c.directory})) << c.target;
  }
}

TEST(DecodeTarget, TellsDocumentsFromFiles) {
  const std::pair<Target, bool> cases[] = {
      {{"", true}, true},           {{"posts/a", false}, true},      {{"posts/a", true}, true},
      {{"a/index.html", false}, true}, {{"static/site.css", false}, false}, {{"img/.hidden", false}, true},
      {{"robots.txt", false}, false},
  };
  for (const auto& [target, document] : cases) EXPECT_EQ(is_document(target), document) << target.key;
}

}  // namespace
}  // namespace tarnel::serve
