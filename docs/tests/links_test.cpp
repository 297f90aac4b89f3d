// Every relative link between the Markdown pages of the repository names a file that exists, and a link
// to a heading names a heading of that page: a page moved or a section renamed breaks no reader's link.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "markdown.h"

namespace tarnel::docs {
namespace {

// Pages being written on other branches. A link to one of them is accepted while it is missing; once it
// exists, KnowsOnlyMissingPagesAsPending fails until its entry is removed here.
const std::vector<std::string> kPending = {};

// The tree is walked once, on the first call. Later calls get the same list by reference, so the
// parameterized tests and the guide test work on one set of pages.
const std::vector<Page>& pages() {
  static const std::vector<Page> all = markdown_pages(TARNEL_SOURCE_DIR, "docs");
  return all;
}

std::vector<std::string> page_names() {
  std::vector<std::string> names;
  for (const Page& page : pages()) names.push_back(page.name);
  return names;
}

// Broken links of `markdown`, each "PAGE:LINE: TARGET: what is wrong". `page` is where the page lies
// below `root`.
std::vector<std::string> broken_links(const std::filesystem::path& root, const std::string& page,
                                      const std::string& markdown) {
  std::vector<std::string> broken;
  const std::filesystem::path directory = (root / page).parent_path();
  for (const Link& link : relative_links(markdown)) {
    // Without a '#', hash is npos and substr(0, npos) takes the whole target as the path.
    const std::size_t hash = link.target.find('#');
    const std::string path = link.target.substr(0, hash);
    // The npos case is handled apart because npos + 1 wraps to 0, which would make the whole
    // target the anchor.
    const std::string anchor = hash == std::string::npos ? "" : link.target.substr(hash + 1);
    const std::string where = page + ":" + std::to_string(link.line) + ": " + link.target + ": ";

    // An empty path, as in "#guide", means the page itself. A leading '/' counts from the root and
    // is cut off first, because joining an absolute path would discard `root`. Anything else is
    // relative to the page's directory.
    const std::filesystem::path target =
        path.empty() ? root / page : (path.starts_with('/') ? root / path.substr(1) : directory / path);
    // Purely textual, so it also names files that do not exist: from docs/guide/README.md,
    // "../guide/vkd.md" becomes "docs/guide/vkd.md".
    const std::string name = target.lexically_normal().lexically_relative(root).generic_string();
    if (!path.empty() && !std::filesystem::exists(target)) {
      // A missing file is excused only if kPending lists it and the link has no anchor, since a
      // heading of an unwritten page cannot be confirmed.
      if (std::find(kPending.begin(), kPending.end(), name) == kPending.end() || !anchor.empty()) {
        broken.push_back(where + "no such file");
      }
      // A missing file has no headings to read, so a link gives at most one problem.
      continue;
    }
    if (anchor.empty() || target.extension() != ".md") continue;
    // A link within the page is checked against the text passed in, so that page need not be on
    // disk. For another page, the string from read_file lives until the end of this statement,
    // which outlasts the call that views it.
    const std::vector<std::string> anchors =
        heading_anchors(path.empty() ? std::string_view(markdown) : read_file(target));
    if (std::find(anchors.begin(), anchors.end(), anchor) == anchors.end()) {
      broken.push_back(where + "no heading with that anchor in " + name);
    }
  }
  return broken;
}

class PageLinks : public testing::TestWithParam<std::string> {};

TEST_P(PageLinks, NameFilesAndHeadingsThatExist) {
  const std::string& page = GetParam();
  // ADD_FAILURE does not stop the test, so one run reports every broken link of the page.
  for (const std::string& problem : broken_links(TARNEL_SOURCE_DIR, page, read_file(TARNEL_SOURCE_DIR "/" + page))) {
    ADD_FAILURE() << problem;
  }
}

// GoogleTest accepts only letters, digits and underscores here and needs each name to be unique:
// "docs/guide/vkd.md" becomes "docs_guide_vkd".
std::string test_name(const testing::TestParamInfo<std::string>& info) {
  std::string name = info.param.ends_with(".md") ? info.param.substr(0, info.param.size() - 3) : info.param;
  for (char& c : name) {
    // The cast matters for bytes of non-ASCII names: isalnum is undefined for negative char
    // values.
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Markdown, PageLinks, testing::ValuesIn(page_names()), test_name);

// The guide is installed on its own (share/doc/tarnel/guide), so its links must not lead out of it.
TEST(MarkdownLinks, GuideLinksStayInTheGuide) {
  const std::filesystem::path root(TARNEL_SOURCE_DIR);
  for (const Page& page : pages()) {
    if (!page.name.starts_with("docs/guide/")) continue;
    for (const Link& link : relative_links(read_file(page.path))) {
      const std::string path = link.target.substr(0, link.target.find('#'));
      // A bare "#heading" stays on its own page.
      if (path.empty()) continue;
      // Normalizing comes before the prefix test, or "docs/guide/../x.md" would pass as inside the
      // guide. A target starting with '/' replaces the page's directory in this join, so it counts
      // as leading out.
      const std::filesystem::path resolved = (page.path.parent_path() / path).lexically_normal();
      const std::string target = resolved.lexically_relative(root).generic_string();
      EXPECT_TRUE(target.starts_with("docs/guide/"))
          << page.name << ":" << link.line << ": " << link.target << " leads out of the installed guide";
    }
  }
}

TEST(MarkdownLinks, KnowsOnlyMissingPagesAsPending) {
  // Entries are relative to the source directory with forward slashes, the form broken_links
  // compares them in.
  for (const std::string& page : kPending) {
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(TARNEL_SOURCE_DIR) / page))
        << page << " exists now: remove it from kPending so that links to it are checked like any other";
  }
}

TEST(MarkdownLinks, FindsRelativeLinksOutsideCode) {
  const std::vector<Link> links = relative_links(
      "See [the guide](docs/guide/README.md) and [VKD](docs/guide/vkd.md#values), ![logo](img/logo.svg).\n"
      "Not these: [web](https://example.org), [mail](mailto:a@example.org), `[code](x.md)`, ``[a `b`](y.md)``.\n"
      "```markdown\n[fenced](z.md)\n```\n"
      "[here](#commands \"a title\")\n");
  std::vector<std::pair<std::string, int>> found;
  for (const Link& link : links) found.emplace_back(link.target, link.line);
  EXPECT_EQ(found, (std::vector<std::pair<std::string, int>>{{"docs/guide/README.md", 1},
                                                             {"docs/guide/vkd.md#values", 1},
                                                             {"img/logo.svg", 1},
                                                             {"#commands", 6}}));
}

TEST(MarkdownLinks, MakesHeadingAnchorsAsTheHostDoes) {
  // The repeated heading gets "-1" to keep its anchor distinct, "1,000" loses its comma, and a '#'
  // without a space after it or inside a fence makes no heading.
  EXPECT_EQ(heading_anchors("# Tarnel\n"
                            "## The VKD language\n"
                            "### `tarnel build`: what it writes\n"
                            "#### 1,000 posts\n"
                            "## Messages and common errors\n"
                            "## Messages and common errors\n"
                            "#not a heading\n"
                            "```sh\n# a comment in code\n```\n"),
            (std::vector<std::string>{"tarnel", "the-vkd-language", "tarnel-build-what-it-writes", "1000-posts",
                                      "messages-and-common-errors", "messages-and-common-errors-1"}));
}

TEST(MarkdownLinks, ReportsMissingFilesAndHeadingsWithTheirLine) {
  const std::filesystem::path root = std::filesystem::path(testing::TempDir()) / "markdown_links";
  // Clears what an interrupted earlier run may have left behind.
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "docs/guide");
  {
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // broken_links reads it.
    std::ofstream(root / "docs/guide/vkd.md") << "# The VKD language\n## Values\n";
  }
  const std::string page =
      "# Guide\n"
      "[ok](vkd.md) [ok](vkd.md#values) [ok](../guide/vkd.md) [ok](#guide) [ok](/docs/guide/vkd.md)\n"
      "[moved](pellum.md)\n"
      "[renamed](vkd.md#the-values)\n"
      "[here](#nowhere)\n"
      "[missing](serve.md) [missing, with a heading](safety.md#rules)\n";
  // Problems come in the order of the links. "safety.md#rules" is reported once, for the file and
  // not for the heading.
  EXPECT_EQ(broken_links(root, "docs/guide/README.md", page),
            (std::vector<std::string>{
                "docs/guide/README.md:3: pellum.md: no such file",
                "docs/guide/README.md:4: vkd.md#the-values: no heading with that anchor in docs/guide/vkd.md",
                "docs/guide/README.md:5: #nowhere: no heading with that anchor in docs/guide/README.md",
                "docs/guide/README.md:6: serve.md: no such file",
                "docs/guide/README.md:6: safety.md#rules: no such file"}));
  // EXPECT_EQ does not end the test, so this cleanup also runs after a mismatch.
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace tarnel::docs
