// A whole content file: split at the separators, front matter decoded, body rendered. Whatever the text,
// the reader gives a record whose address and output directory follow from the path alone, or one error;
// and its result is what the pieces give when read one by one.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tarnel/content/content.h"
#include "pellum/pellum.h"
#include "support.h"
#include "tarnel/text.h"
#include "tarnel/site/page.h"

namespace {

using tarnel::fuzz::require;
using tarnel::fuzz::require_utf8;

constexpr const char* kProject = "site";
constexpr const char* kDist = "dist";
constexpr const char* kFile = "site/posts/hello.epellum";

// The pieces between separators that hold more than white space, cut the plain way.
std::vector<std::string_view> model_pieces(std::string_view text) {
  constexpr std::string_view kSeparator = "(^-^)";
  std::vector<std::string_view> pieces;
  for (std::size_t start = 0;;) {
    const std::size_t found = text.find(kSeparator, start);
    const std::string_view piece = text.substr(start, found == std::string_view::npos ? found : found - start);
    if (!tarnel::is_blank(piece)) pieces.push_back(piece);
    if (found == std::string_view::npos) return pieces;
    start = found + kSeparator.size();
  }
}

void check_split(std::string_view text) {
  const auto pieces = tarnel::content::split_content(text);
  const auto expected = model_pieces(text);
  if (expected.empty() || expected.size() > 2) {
    require(!pieces, "no piece, or more than two, is no content");
    return;
  }
  require(pieces.has_value(), "one or two pieces are content");
  require(pieces->front_matter == expected[0], "the first piece is the front matter");
  require(pieces->body.has_value() == (expected.size() == 2), "a second piece is the body");
  if (pieces->body) require(*pieces->body == expected[1], "the second piece is the body, untrimmed");
}

// The text a read of the pieces one by one fails with, or nothing when they all read.
std::optional<std::string> piecewise_failure(const std::string& text) {
  const auto pieces = tarnel::content::split_content(text);
  if (!pieces) return "Could not deserialize string.";
  if (auto front = tarnel::content::read_front_matter(pieces->front_matter); !front) return front.error();
  if (pieces->body) {
    if (auto html = pellum::pellum_to_html(*pieces->body); !html) return html.error();
  }
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = tarnel::fuzz::text_of(data, size);
  check_split(text);
  const auto record = tarnel::site::read_content_text(kProject, kDist, kFile, text);
  const auto expected_failure = piecewise_failure(text);
  if (!record) {
    require(record.error().kind() == tarnel::TarnelError::Kind::Pellum, "a content text fails as a Pellum error");
    require(expected_failure == record.error().text(), "the failure is the first failing piece's",
            record.error().text());
    require_utf8(record.error().display(), "failure texts are UTF-8");
    return 0;
  }
  require(!expected_failure, "a record means every piece reads");
  require(record->url == "/posts/hello", "the address follows from the path", record->url);
  require(record->output_dir == "site/dist/posts/hello", "the output directory follows from the path");
  const auto pieces = tarnel::content::split_content(text);
  require(record->content.has_value() == pieces->body.has_value(), "there is content exactly when there is a body");
  if (record->content) require_utf8(*record->content, "the HTML is UTF-8");
  return 0;
}
