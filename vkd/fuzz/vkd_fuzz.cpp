// Any bytes must decode or fail with a message; and the two ways of feeding the parser (the token
// list of lex, the lexing stream of read_vkd) must agree on every input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lexer.h"
#include "parser.h"
#include "token_stream.h"
#include "vkd/vkd.h"

namespace {

// The failure text, or empty when the text parses.
std::string parse_from_list(std::string_view text) {
  auto tokens = vkd::lex(text);
  if (!tokens) return tokens.error();
  auto stream = vkd::make_token_stream(std::move(*tokens));
  if (!stream) return stream.error();
  auto document = vkd::parse_document(*stream);
  return document ? "" : document.error();
}

std::string parse_from_stream(std::string_view text) {
  auto reader = vkd::read_vkd(text);
  return reader ? "" : reader.error();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (parse_from_list(text) != parse_from_stream(text)) std::abort();
  constexpr vkd::VkdFieldSpec kFields[] = {
      {"s", vkd::VkdShape::String, false},
      {"l", vkd::VkdShape::StringList, false},
      {"m", vkd::VkdShape::StringMap, false},
      {"ml", vkd::VkdShape::StringMapList, true},
  };
  auto record = vkd::read_vkd_record(text, kFields);
  if (!record) (void)vkd::vkd_error_text(record.error());
  return 0;
}
