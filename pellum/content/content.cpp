#include "pellum/content.h"

#include <vector>

#include "pellum/pellum.h"
#include "tarnel/base/file.h"
#include "tarnel/base/path.h"
#include "tarnel/base/text.h"
#include "tarnel/base/utf8.h"
#include "vkd/vkd.h"

namespace pellum {
namespace {

constexpr std::string_view kSeparator = "(^-^)";

constexpr vkd::VkdFieldSpec kFrontMatterFields[] = {
    {"title", vkd::VkdShape::String, true},
    {"layout", vkd::VkdShape::String, true},
    {"description", vkd::VkdShape::String, true},
    {"user_config", vkd::VkdShape::StringMap, false},
};

struct PageNames {
  std::string url;
  std::string output_dir;
};

// The front page is "index" directly in the project directory; every other page gets a directory of its
// own named after its file, below the output directory.
tarnel::TarnelResult<PageNames> page_names(std::string_view project_dir, std::string_view dist_dir,
                                           std::string_view file) {
  const auto stem = tarnel::file_stem(file);
  if (!stem) return tarnel::fail(tarnel::TarnelError::message("Could not get file stem."));
  const auto parent = tarnel::parent_path(file);
  const auto relative = parent ? tarnel::strip_prefix(*parent, project_dir) : std::nullopt;
  if (!relative) return tarnel::fail(tarnel::TarnelError::string_prefix("prefix not found"));
  if (!tarnel::utf8::is_valid(*stem) || !tarnel::utf8::is_valid(*relative)) {
    return tarnel::fail(tarnel::TarnelError::message(
        tarnel::fill("The path \"{}\" is not valid UTF-8.", {tarnel::utf8::to_valid(file)})));
  }

  // A stem of "." or ".." ("..epellum", "...epellum") would name the output directory itself or the one
  // above it, where the page would overwrite the front page or a file outside the output.
  if (*stem == "." || *stem == "..") {
    return tarnel::fail(tarnel::TarnelError::message(
        tarnel::fill("The page \"{}\" cannot be built: its name gives \"{}\" as a step of its address and output "
                     "directory.",
                     {tarnel::utf8::to_valid(file), *stem})));
  }

  PageNames names{"/", tarnel::join_path(project_dir, dist_dir)};
  if (relative->empty() && *stem == "index") return names;
  names.output_dir = tarnel::join_path(tarnel::join_path(names.output_dir, *relative), *stem);
  names.url = tarnel::join_path(tarnel::join_path(names.url, *relative), *stem);
  return names;
}

}  // namespace

std::optional<ContentPieces> split_content(std::string_view text) {
  std::string_view kept[2];
  std::size_t count = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t mark = text.find(kSeparator, start);
    const std::string_view piece = text.substr(start, mark == std::string_view::npos ? text.npos : mark - start);
    // Blank pieces are dropped before counting, so a leading or doubled separator costs nothing:
    // "(^-^)A(^-^)B" gives A and B.
    if (!tarnel::is_blank(piece)) {
      if (count == 2) return std::nullopt;
      kept[count++] = piece;
    }
    if (mark == std::string_view::npos) break;
    start = mark + kSeparator.size();
  }
  if (count == 0) return std::nullopt;
  ContentPieces pieces{kept[0], std::nullopt};
  if (count == 2) pieces.body = kept[1];
  return pieces;
}

tarnel::Result<FrontMatter> read_front_matter(std::string_view text) {
  auto record = vkd::read_vkd_record(text, kFrontMatterFields);
  if (!record) return record.take_failure();
  FrontMatter front_matter;
  // The indexes follow kFrontMatterFields. The first three fields are required there, so a missing
  // one has already failed above and the dereference has a value.
  front_matter.title = *record->take<std::string>(0);
  front_matter.layout = *record->take<std::string>(1);
  front_matter.description = *record->take<std::string>(2);
  front_matter.user_config = record->take<vkd::VkdStringMap>(3);
  return front_matter;
}

tarnel::TarnelResult<PageRecord> read_content_text(std::string_view project_dir, std::string_view dist_dir,
                                                   std::string_view file, std::string_view text) {
  const auto pieces = split_content(text);
  if (!pieces) return tarnel::fail(tarnel::TarnelError::pellum("Could not deserialize string."));

  auto front_matter = read_front_matter(pieces->front_matter);
  if (!front_matter) return tarnel::fail(tarnel::TarnelError::pellum(std::move(front_matter).error()));

  PageRecord record;
  record.front_matter = std::move(*front_matter);
  if (pieces->body) {
    auto html = pellum_to_html(*pieces->body);
    if (!html) return tarnel::fail(tarnel::TarnelError::pellum(std::move(html).error()));
    // Records live for the whole build: keep no spare capacity from rendering.
    html->shrink_to_fit();
    record.content = std::move(*html);
  }

  // The body is rendered before the names are worked out, so a file failing in both reports the body.
  auto names = page_names(project_dir, dist_dir, file);
  if (!names) return names.take_failure();
  record.url = std::move(names->url);
  record.output_dir = std::move(names->output_dir);
  return record;
}

tarnel::TarnelResult<PageRecord> read_content_file(std::string_view project_dir, std::string_view dist_dir,
                                                   std::string_view file, std::string& buffer) {
  if (auto read = tarnel::read_text_file_into(file, buffer); !read) {
    return tarnel::fail(tarnel::TarnelError::io(std::move(read).error()));
  }
  return read_content_text(project_dir, dist_dir, file, buffer);
}

tarnel::TarnelResult<PageRecord> read_content_file(std::string_view project_dir, std::string_view dist_dir,
                                                   std::string_view file) {
  std::string buffer;
  return read_content_file(project_dir, dist_dir, file, buffer);
}

}  // namespace pellum
