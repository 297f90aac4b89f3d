// The link checker itself: what it reads from pages and style sheets, and where an address leads.
#include "link_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/harness.h"

namespace tarnel::site_check {
namespace {

using Strings = std::vector<std::string>;

// Holds an input and the exact list it must give. The vectors are compared whole, so a missing,
// extra, repeated or reordered reference fails the case.
struct ExtractCase {
  std::string text;
  Strings expected;
};

// Pins the edges as well as the plain forms: an empty href gives one empty string, a tag cut off
// after a bare href gives nothing, and a value cut off before its closing quote is still returned.
// Values are compared after decoding, so &#x41;&#66; must come out as AB (hexadecimal 41 is A,
// decimal 66 is B).
TEST(HtmlReferences, ReadsEveryHrefAndSrcAttribute) {
  // These raw strings have no delimiter, so each ends at the first closing parenthesis followed by
  // a double quote. An input that contains that pair needs a delimiter of its own.
  const ExtractCase cases[] = {
      {R"(<a href="/a">x</a><img src='/b.png' alt="b"><link rel=stylesheet href=/c.css>)", {"/a", "/b.png", "/c.css"}},
      {R"(<A HREF="/upper">x</A><IMG SRC="/UP.PNG"/>)", {"/upper", "/UP.PNG"}},
      {R"(<a alt="Home" href="/index">Go home</a>)", {"/index"}},
      {R"(<a href = "/spaced" >x</a><br/><img src="/after-void.svg"/>)", {"/spaced", "/after-void.svg"}},
      {R"(<a href="/q?a=1&amp;b=2">x</a><a href="/&#x41;&#66;">y</a>)", {"/q?a=1&b=2", "/AB"}},
      // Attribute names that merely contain the words, and text outside tags, are no references.
      {R"(<img data-src="/lazy.png" srcset="/x.png 2x"> href="/text")", {}},
      // Comments and the raw text of script and style hold no elements.
      {R"(<!-- <a href="/commented"> --><script>document.write('<img src="/script.png">')</script>)"
       R"(<style>a { background: red }</style><title><a href="/t"></title><a href="/real">)",
       {"/real"}},
      {R"(<!DOCTYPE html><html lang="en"><a href="">empty</a><a href)", {""}},
      {R"(<a href="/unterminated)", {"/unterminated"}},
  };
  // EXPECT_EQ lets the loop go on after a mismatch; the printed input tells which case failed,
  // since all of them share this line.
  for (const ExtractCase& c : cases) EXPECT_EQ(html_references(c.text), c.expected) << c.text;
}

// An @import written with url(...) must give its target once, without the media word that follows
// it. Quotes and inner spaces go, but a fragment such as #frag stays, because ignoring it is left
// to resolve_reference.
TEST(CssReferences, ReadsUrlsAndImports) {
  const ExtractCase cases[] = {
      {R"(a { background: url(/img/a.png) } b { background: URL( "/img/b.png" ) })", {"/img/a.png", "/img/b.png"}},
      {R"(@import "base.css"; @import url('print.css') print;)", {"base.css", "print.css"}},
      {R"(/* url(/commented.png) */ c { mask: url('../up.svg#frag') })", {"../up.svg#frag"}},
      {R"(:root { --ink: #1d2430; } body { margin: 0 })", {}},
  };
  for (const ExtractCase& c : cases) EXPECT_EQ(css_references(c.text), c.expected) << c.text;
}

// Found and Missing depend on what exists on disk, so the cases run against a real tree.
// GoogleTest builds a new fixture object for each test, which gives each one its own scratch_.
class ResolveReference : public testing::Test {
 protected:
  void SetUp() override {
    // The files can be empty because only their paths matter here. The name with a space serves
    // the %20 case, and posts has no index.html of its own, which makes ".." from posts/first
    // Missing.
    scratch_.write({{"index.html", ""},
                    {"about/index.html", ""},
                    {"posts/first/index.html", ""},
                    {"posts/first/photo one.png", ""},
                    {"static/css/site.css", ""},
                    {"static/img/logo.svg", ""},
                    {"robots.txt", ""}});
    // Separates two kinds of Missing: /empty is a directory and must be reported as
    // empty/index.html, while /missing does not exist and keeps its bare name.
    scratch_.make_directory("empty");
  }

  e2e::Scratch scratch_;
};

TEST_F(ResolveReference, FollowsAddressesTheWayABrowserWould) {
  struct Case {
    std::string from;
    std::string reference;
    Target target;
    std::string path;
  };
  // For "../../static/./img/logo.svg" the walk starts in posts/first, two ".." steps reach the
  // root and "." adds nothing, leaving static/img/logo.svg. A ".." step taken at the root itself
  // gives OutsideSite.
  const Case cases[] = {
      {"index.html", "/about", Target::Found, "about/index.html"},
      {"index.html", "/about/", Target::Found, "about/index.html"},
      {"index.html", "/", Target::Found, "index.html"},
      {"index.html", "/static/css/site.css?v=3", Target::Found, "static/css/site.css"},
      {"index.html", "/robots.txt#top", Target::Found, "robots.txt"},
      {"index.html", "  /robots.txt  ", Target::Found, "robots.txt"},
      {"index.html", "static/img/logo.svg", Target::Found, "static/img/logo.svg"},
      {"posts/first/index.html", "photo%20one.png", Target::Found, "posts/first/photo one.png"},
      {"posts/first/index.html", "../../static/./img/logo.svg", Target::Found, "static/img/logo.svg"},
      {"posts/first/index.html", "../first", Target::Found, "posts/first/index.html"},
      {"posts/first/index.html", "..", Target::Missing, "posts/index.html"},
      {"index.html", "/missing", Target::Missing, "missing"},
      {"index.html", "/empty", Target::Missing, "empty/index.html"},
      {"index.html", "/about/index.htm", Target::Missing, "about/index.htm"},
      {"index.html", "../outside.html", Target::OutsideSite, ""},
      {"index.html", "/../index.html", Target::OutsideSite, ""},
      {"index.html", "https://example.org/", Target::External, ""},
      {"index.html", "//cdn.example.org/x.js", Target::External, ""},
      {"index.html", "mailto:editors@example.org", Target::External, ""},
      {"index.html", "data:image/png;base64,AAAA", Target::External, ""},
      {"index.html", "#section", Target::SamePage, "index.html"},
      {"index.html", "", Target::SamePage, "index.html"},
  };
  for (const Case& c : cases) {
    const Resolution resolution = resolve_reference(scratch_.path(), c.from, c.reference);
    EXPECT_EQ(resolution.target, c.target) << c.from << " -> " << c.reference;
    // Addresses that leave the site have no path to compare. Missing ones do, since the path shows
    // which file was looked for.
    if (c.target != Target::External && c.target != Target::OutsideSite) {
      EXPECT_EQ(resolution.path, c.path) << c.from << " -> " << c.reference;
    }
  }
}

TEST(CheckLinks, ReportsEveryBrokenReferenceWithTheFileThatMakesIt) {
  e2e::Scratch scratch;
  scratch.write({
      {"index.html",
       R"(<link rel="stylesheet" href="/style.css"><a href="/posts/a">a</a><a href="/posts/b">b</a>)"
       R"(<a href="https://example.org/">away</a><a href="#top">top</a>)"},
      {"posts/a/index.html", R"(<img src="../../img/logo.svg"><img src="logo.svg"><a href="/">home</a>)"},
      {"style.css", "body { background: url(/img/paper.png) } h1 { background: url(img/logo.svg) }"},
      {"img/logo.svg", "<svg/>"},
      {"notes.txt", R"(<a href="/not-checked">a text file is no page</a>)"},
  });
  const LinkReport report = check_links(scratch.path());
  EXPECT_EQ(report.files, 3u);
  // Three references come from index.html, three from posts/a/index.html and two from style.css.
  // The external link and "#top" are not counted, and neither is the link in notes.txt, which is
  // not read.
  EXPECT_EQ(report.references, 8u);
  // The order follows the paths of the referring files. The same "logo.svg" style of address
  // breaks in posts/a but "img/logo.svg" works in style.css, because each starts at its own file's
  // directory.
  const std::vector<BrokenReference> expected = {
      {"index.html", "/posts/b", "names no file of the site"},
      {"posts/a/index.html", "logo.svg", "names no file of the site"},
      {"style.css", "/img/paper.png", "names no file of the site"},
  };
  EXPECT_EQ(report.broken, expected);
}

}  // namespace
}  // namespace tarnel::site_check
