/*
 * Checks how a request's address and host names are judged, by tables of inputs with the expected
 * answers. split_target separates the authority from the path, decode_target turns a path into a
 * key and a directory flag, and is_document tells from these whether a page or a plain file is
 * meant. Host and origin values are matched against the local names and a list of allowed ones.
 * The functions are called directly, without a server, and the tests share no state.
 */
#include "tarnel/serve/target.h"

#include <gtest/gtest.h>

namespace tarnel::serve {
namespace {

struct TargetCase {
  const char* target;
  bool ok;
  // Compared only when `ok` is true, as is `directory`; refused targets leave both at placeholder
  // values.
  const char* key;
  bool directory;
};

TEST(DecodeTarget, DecodesOnceAndRefusesWhatCouldLeaveTheOutput) {
  // In "/posts//a/./b?x=1#top" the query and fragment are cut off and the empty and "." segments
  // dropped, which leaves "posts/a/b". A closing "/" or "." sets the directory flag, while ".." is
  // refused even where it would stay inside, as in "/a/../b".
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
      {"http://host/a", false, "", false},  // split_target takes the path out first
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
  // A directory address, a last segment without an extension and an .html name are documents. The
  // leading dot of ".hidden" starts no extension, so that counts as a document too.
  const std::pair<Target, bool> cases[] = {
      {{"", true}, true},           {{"posts/a", false}, true},      {{"posts/a", true}, true},
      {{"a/index.html", false}, true}, {{"static/site.css", false}, false}, {{"img/.hidden", false}, true},
      {{"robots.txt", false}, false},
  };
  for (const auto& [target, document] : cases) EXPECT_EQ(is_document(target), document) << target.key;
}

TEST(SplitTarget, TakesThePathOfAnAbsoluteFormTarget) {
  struct Case {
    const char* target;
    bool ok;
    const char* authority;  // nullptr for none
    const char* path;
  };
  const Case cases[] = {
      {"/a?b", true, nullptr, "/a?b"},
      {"http://127.0.0.1:4747/posts/a?x=1", true, "127.0.0.1:4747", "/posts/a?x=1"},
      {"HTTP://localhost", true, "localhost", "/"},
      {"http://[::1]:80?q", true, "[::1]:80", "/?q"},
      {"https://localhost/", false, nullptr, ""},
      {"http:///a", false, nullptr, ""},
      {"*", false, nullptr, ""},
      {"a/b", false, nullptr, ""},
  };
  for (const Case& c : cases) {
    const auto parts = split_target(c.target);
    ASSERT_EQ(parts.ok(), c.ok) << c.target;
    if (!c.ok) continue;
    // Whether an authority is there is checked before its text, because the origin form "/a?b" has
    // none to read.
    EXPECT_EQ(parts->authority.has_value(), c.authority != nullptr) << c.target;
    if (c.authority != nullptr) {
      EXPECT_EQ(*parts->authority, c.authority) << c.target;
    }
    EXPECT_EQ(parts->path, c.path) << c.target;
  }
}

TEST(HostCheck, AnswersLocalNamesAddressesAndTheNamesAllowed) {
  // Case and port of an allowed entry do not matter: "Box.lan" admits "BOX.LAN:9", and
  // "preview.example:8080" admits the name without a port.
  const std::vector<std::string> allowed = {"Box.lan", "preview.example:8080"};
  // A name passes as local only if it is "localhost" or ends in ".localhost", so "evillocalhost"
  // fails for want of the dot. Addresses must be written as dotted IPv4 or bracketed IPv6; the
  // bare number and the unbracketed "::1" are refused.
  const std::pair<const char*, bool> cases[] = {
      {"127.0.0.1", true},          {"127.0.0.1:4747", true},      {"10.1.2.3:80", true},
      {"[::1]:4747", true},         {"[fe80::1]", true},           {"localhost:4747", true},
      {"LOCALHOST", true},          {"site.localhost:1", true},    {"a.b.localhost", true},
      {"box.lan", true},            {"BOX.LAN:9", true},           {"preview.example", true},
      {"evil.example", false},      {"evil.example:4747", false},  {"localhost.evil.example", false},
      {"evillocalhost", false},     {"box.lan.evil.example", false}, {"127.0.0.1.evil.example", false},
      {"2130706433", false},        {"[::1", false},               {"[not-v6]:1", false},
      {"::1", false},               {"host:port", false},          {"user@localhost", false},
      {"", false},                  {"local host", false},
  };
  for (const auto& [value, answered] : cases) {
    const auto host = host_of(value);
    // host_of gives nothing for a malformed value, which counts as not answered, just like a
    // well-formed name that is not allowed.
    EXPECT_EQ(host && host_allowed(*host, allowed), answered) << value;
  }
  // The port is taken off and letters are lowered, but an IPv6 address keeps its brackets.
  EXPECT_EQ(host_of("Site.LocalHost:80"), "site.localhost");
  EXPECT_EQ(host_of("[::1]:80"), "[::1]");
}

TEST(HostCheck, AnswersOriginsOfAllowedHostsOnly) {
  const std::vector<std::string> allowed = {"box.lan"};
  for (const char* origin : {"http://127.0.0.1:4747", "http://localhost", "http://box.lan:4747", "HTTP://[::1]:1"}) {
    EXPECT_TRUE(origin_allowed(origin, allowed)) << origin;
  }
  // Browsers send "null" for an origin they will not name. An origin also has no path, so the last
  // value is refused although its host is local.
  for (const char* origin : {"http://evil.example", "https://localhost", "null", "", "http://", "localhost",
                             "http://localhost/path"}) {
    EXPECT_FALSE(origin_allowed(origin, allowed)) << origin;
  }
}

}  // namespace
}  // namespace tarnel::serve
