/*
 * Turns a content text into decoded front matter and optional HTML. split_content cuts the text at
 * the separators, then read_content passes the first piece to read_front_matter and the second to
 * the Pellum renderer, stopping at the first failure.
 */
#include "tarnel/content/content.h"

#include <vector>

#include "pellum/pellum.h"
#include "tarnel/text.h"
#include "vkd/vkd.h"

namespace tarnel::content {
namespace {

constexpr std::string_view kSeparator = "(^-^)";

}  // namespace

std::optional<ContentPieces> split_content(std::string_view text) {
  std::string_view kept[2];
  std::size_t count = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t mark = text.find(kSeparator, start);
    const std::string_view piece = text.substr(start, mark == std::string_view::npos ? text.npos : mark - start);
    // Blank pieces don't count, so a separator before the front matter or after the body does no
    // harm.
    if (!tarnel::is_blank(piece)) {
      // A third piece with content makes the whole text invalid, so a body can't contain the
      // separator between two stretches of text.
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
  // The numbers follow the order of kFrontMatterFields and must change with it. The first three
  // fields are required there, so they are dereferenced; user_config stays optional.
  front_matter.title = *record->take<std::string>(0);
  front_matter.layout = *record->take<std::string>(1);
  front_matter.description = *record->take<std::string>(2);
  front_matter.user_config = record->take<vkd::VkdStringMap>(3);
  return front_matter;
}

tarnel::Result<ContentDocument> read_content(std::string_view text) {
  const auto pieces = split_content(text);
  if (!pieces) return tarnel::fail("Could not deserialize string.");

  auto front_matter = read_front_matter(pieces->front_matter);
  if (!front_matter) return front_matter.take_failure();

  ContentDocument document;
  document.front_matter = std::move(*front_matter);
  if (pieces->body) {
    auto html = pellum::pellum_to_html(*pieces->body);
    if (!html) return html.take_failure();
    // Documents live for the whole build: keep no spare capacity from rendering.
    html->shrink_to_fit();
    document.content = std::move(*html);
  }
  return document;
}

}  // namespace tarnel::content
