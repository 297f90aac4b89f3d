#pragma once
// Content texts: a VKD front matter, the separator "(^-^)", and an optional Pellum body. Reading one gives
// its decoded front matter and its body as HTML; where the page lives is the site builder's business.

#include <optional>
#include <string>
#include <string_view>

#include "tarnel/text_map.h"
#include "tarnel/result.h"
#include "vkd/record.h"

namespace tarnel::content {

struct FrontMatter {
  std::string title;
  std::string layout;
  std::string description;
  std::optional<TextMap> user_config;
};

/// The fields of a front matter, in the order of `FrontMatter`.
inline constexpr vkd::VkdFieldSpec kFrontMatterFields[] = {
    {"title", vkd::VkdShape::String, true},
    {"layout", vkd::VkdShape::String, true},
    {"description", vkd::VkdShape::String, true},
    {"user_config", vkd::VkdShape::StringMap, false},
};

/// What a content text holds.
struct ContentDocument {
  FrontMatter front_matter;
  std::optional<std::string> content;  // the body's HTML; absent when the text has no body
};

/// The front matter and the optional body of a content text: the pieces between "(^-^)" separators that
/// hold more than white space. Nothing when there is no such piece or more than two.
struct ContentPieces {
  std::string_view front_matter;
  std::optional<std::string_view> body;
};
std::optional<ContentPieces> split_content(std::string_view text);

/// Decodes a front matter text; failures are the VKD messages.
Result<FrontMatter> read_front_matter(std::string_view text);

/// Splits a content text, decodes its front matter and renders its body, in this order. Failures are
/// "Could not deserialize string." for a text without one or two pieces, or the VKD or Pellum message.
Result<ContentDocument> read_content(std::string_view text);

}  // namespace tarnel::content
