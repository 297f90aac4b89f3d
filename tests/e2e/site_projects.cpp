/*
 * Composes the file trees and page texts that the end-to-end tests compare with what the program
 * writes. Most of the blog's expected output is fixed text, but its front page follows the order
 * in which the scratch copy's posts are listed. A test therefore calls copy_blog first and then
 * passes the same `site` to blog_output. The remaining helpers prefix, merge and fill in small
 * trees, so that a test can vary a project.
 */
#include "e2e/site_projects.h"

#include <gtest/gtest.h>

#include <map>

namespace tarnel::e2e {
namespace {

constexpr const char* kNav = "<nav><a href=\"/\">Home</a><a href=\"/pages/about\">About</a></nav>\n";

// How the front page lists each post of the blog.
const std::map<std::string, std::string>& blog_post_links() {
  static const std::map<std::string, std::string> links = {
      {"first.epellum", "<a href=\"/posts/first\">First post</a> (The first)"},
      {"second.epellum", "<a href=\"/posts/second\">Second post</a> (Nothing yet)"},
  };
  return links;
}

// The numbers count from 0 in listing order, so if the system lists second.epellum first, the
// items read "0: Second post" and "1: First post".
std::string blog_front_page(const Scratch& scratch, std::string_view site) {
  std::string html = "<title>Welcome by Ada & Grace</title>\n";
  html += kNav;
  html += "<h1> Welcome</h1><p>Fish &amp; chips, <strong>daily</strong>.</p>\n<ul>";
  int index = 0;
  for (const std::string& name : scratch.listing_order(std::string(site) + "/posts")) {
    const auto link = blog_post_links().find(name);
    if (link == blog_post_links().end()) {
      // A non-fatal failure, because the fatal assertions of the test library need a function that
      // returns void. The entry is skipped before `index` moves on, so the numbering has no gap.
      ADD_FAILURE() << "unexpected entry in the blog's posts: " << name;
      continue;
    }
    html += "\n<li>" + std::to_string(index++) + ": " + link->second + "</li>";
  }
  return html + "\n</ul>\n";
}

}  // namespace

FileTree below(std::string_view directory, const FileTree& tree) {
  FileTree moved;
  // Give `directory` without a trailing slash: "site" and "a.txt" make "site/a.txt".
  for (const auto& [path, content] : tree) moved.emplace(std::string(directory) + "/" + path, content);
  return moved;
}

FileTree merged(FileTree a, const FileTree& b) {
  // insert would keep the content of `a` for a shared path. `a` is a copy, so the caller's tree
  // stays unchanged.
  for (const auto& [path, content] : b) a.insert_or_assign(path, content);
  return a;
}

std::string page(std::string_view title, std::string_view layout, std::string_view body) {
  std::string text = "\"title\" >~< \"" + std::string(title) + "\"\n\"layout\" >~< \"" + std::string(layout) +
                     "\"\n\"description\" >~< \"About " + std::string(title) + "\"\n";
  // Without a body the separator line is left out too, and the text ends after the description.
  if (!body.empty()) text += "(^-^)\n" + std::string(body);
  return text;
}

FileTree fixture_files(std::string_view name) { return list_files(fixture_path(name)); }

void copy_blog(const Scratch& scratch, std::string_view site) { scratch.copy_fixture("blog", site); }

FileTree blog_output(const Scratch& scratch, std::string_view site, std::string_view dist_dir) {
  // The keys are relative to the output directory, so `dist_dir` shows up in the footer of the
  // about page and not in a path.
  return {
      {"index.html", blog_front_page(scratch, site)},
      {"pages/about/index.html", "<title>About</title>\n" + std::string(kNav) +
                                     "<main><ul><li>one</li><li>two</li></ul></main>\n<footer>/pages/about in " +
                                     std::string(dist_dir) + ", copying static and robots.txt</footer>\n"},
      {"posts/first/index.html",
       "<title>First post</title>\n<article><p>Hello <i>there</i>.</p></article>\n<time>2026-01-01</time>\n"},
      {"posts/second/index.html", "<title>Second post</title>\n<article><p>No text yet.</p></article>\n\n"},
      {"robots.txt", "User-agent: *\nAllow: /\n"},
      {"static/css/site.css", "body \\{ margin: 0 }\n"},
      {"static/logo.txt", "T\n"},
  };
}

}  // namespace tarnel::e2e
