#pragma once
// Projects shared by the end-to-end tests of build, test and clean: the "blog" fixture and what it
// builds, and small helpers for composing file trees.

#include <string>
#include <string_view>

#include "e2e/harness.h"

namespace tarnel::e2e {

/// `tree` with every path put below `directory`.
FileTree below(std::string_view directory, const FileTree& tree);

/// The union of both trees; `b` wins where both have a path.
FileTree merged(FileTree a, const FileTree& b);

/// A content page with these front matter values and, unless it is empty, a body after the separator.
std::string page(std::string_view title, std::string_view layout, std::string_view body = "");

/// The files of a fixture directory, keyed by path relative to it.
FileTree fixture_files(std::string_view name);

/// Copies the "blog" fixture to `site` in the scratch directory.
void copy_blog(const Scratch& scratch, std::string_view site = "site");

/// What building the blog copied to `site` writes into its output directory, when its configuration
/// names `dist_dir`. The front page lists the posts in the order the system lists `site`/posts.
FileTree blog_output(const Scratch& scratch, std::string_view site = "site", std::string_view dist_dir = "public");

}  // namespace tarnel::e2e
