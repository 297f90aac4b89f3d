#pragma once
// The tokens of a VKD text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vkd {

/// Token kinds; their names are the words printed in parser messages.
enum class VkdTokenKind : std::uint8_t {
  Comma,          // ,
  Assign,         // >~<
  Boolean,        // true false
  Integer,        // 007
  UserString,     // "text"
  UserComment,    // # to the end of the line
  OpenBracket,    // [
  CloseBracket,   // ]
  SectionMarker,  // |
  FloatingPoint,  // 12.50 or 12.
};

/// The printed name of a kind ("Comma", "UserString", ...).
std::string_view token_kind_name(VkdTokenKind kind);

/// Line and column, both from 0; columns count bytes. Carried for diagnostics; no message shows them.
struct VkdPosition {
  std::size_t line = 0;
  std::size_t column = 0;

  friend bool operator==(const VkdPosition&, const VkdPosition&) = default;
};

/// Tokens are plain values that view the lexed text, which must outlive them.
struct VkdToken {
  VkdTokenKind kind = VkdTokenKind::Comma;
  /// Present exactly for Boolean, Integer, UserString and FloatingPoint tokens, possibly empty.
  std::optional<std::string_view> text;
  /// The first and the last character of the token.
  VkdPosition start;
  VkdPosition end;
};

}  // namespace vkd
