#include "tarnel/site/page.h"

#include "tarnel/file.h"
#include "tarnel/path.h"
#include "tarnel/text.h"
#include "tarnel/utf8.h"

namespace tarnel::site {
namespace {

struct PageNames {
  std::string url;
  std::string output_dir;
};

// The front page is "index" directly in the project directory; every other page gets a directory of its
// own named after its file, below the output directory.
TarnelResult<PageNames> page_names(std::string_view project_dir, std::string_view dist_dir, std::string_view file) {
  const auto stem = file_stem(file);
  if (!stem) return fail(TarnelError::message("Could not get file stem."));
  const auto parent = parent_path(file);
  const auto relative = parent ? strip_prefix(*parent, project_dir) : std::nullopt;
  if (!relative) return fail(TarnelError::string_prefix("prefix not found"));
  if (!utf8::is_valid(*stem) || !utf8::is_valid(*relative)) {
    return fail(TarnelError::message(fill("The path \"{}\" is not valid UTF-8.", {utf8::to_valid(file)})));
  }
  // A stem of "." or ".." ("..epellum", "...epellum") would name the output directory itself or the one
  // above it, where the page would overwrite the front page or a file outside the output.
  if (*stem == "." || *stem == "..") {
    return fail(TarnelError::message(
        fill("The page \"{}\" cannot be built: its name gives \"{}\" as a step of its address and output directory.",
             {utf8::to_valid(file), *stem})));
  }

  PageNames names{"/", join_path(project_dir, dist_dir)};
  if (relative->empty() && *stem == "index") return names;
  names.output_dir = join_path(join_path(names.output_dir, *relative), *stem);
  names.url = join_path(join_path(names.url, *relative), *stem);
  return names;
}

}  // namespace

TarnelResult<PageRecord> read_content_text(std::string_view project_dir, std::string_view dist_dir,
                                           std::string_view file, std::string_view text) {
  auto document = content::read_content(text);
  if (!document) return fail(TarnelError::pellum(std::move(document).error()));

  // The body is rendered before the names are worked out, so a file failing in both reports the body.
  auto names = page_names(project_dir, dist_dir, file);
  if (!names) return names.take_failure();
  PageRecord record;
  record.url = std::move(names->url);
  record.front_matter = std::move(document->front_matter);
  record.output_dir = std::move(names->output_dir);
  record.content = std::move(document->content);
  return record;
}

TarnelResult<PageRecord> read_content_file(std::string_view project_dir, std::string_view dist_dir,
                                           std::string_view file, std::string& buffer) {
  if (auto read = read_text_file_into(file, buffer); !read) return fail(TarnelError::io(std::move(read).error()));
  return read_content_text(project_dir, dist_dir, file, buffer);
}

TarnelResult<PageRecord> read_content_file(std::string_view project_dir, std::string_view dist_dir,
                                           std::string_view file) {
  std::string buffer;
  return read_content_file(project_dir, dist_dir, file, buffer);
}

}  // namespace tarnel::site
