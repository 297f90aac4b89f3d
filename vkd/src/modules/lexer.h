#pragma once
// Turns a VKD text into its tokens.

#include <string_view>
#include <vector>

#include "tarnel/base/result.h"
#include "token.h"

namespace vkd {

/// The tokens of `text` in text order (empty for a text of blanks and line breaks), or the first
/// failure. Indexes in messages count characters, not bytes.
tarnel::Result<std::vector<VkdToken>> lex(std::string_view text);

}  // namespace vkd
