#include "token.h"

#include <array>

namespace vkd {
namespace {

// Indexed by the kind's value: the order of VkdTokenKind.
constexpr std::array<std::string_view, 10> kTokenKindNames = {
    "Comma",       "Assign",      "Boolean",      "Integer",       "UserString",
    "UserComment", "OpenBracket", "CloseBracket", "SectionMarker", "FloatingPoint",
};

}  // namespace

std::string_view token_kind_name(VkdTokenKind kind) {
  return kTokenKindNames.at(static_cast<std::size_t>(kind));
}

}  // namespace vkd
