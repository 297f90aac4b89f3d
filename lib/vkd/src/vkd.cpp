#include "vkd/vkd.h"

#include "lexer.h"
#include "parser.h"
#include "tarnel/text.h"
#include "token_stream.h"

namespace vkd {

// Tokens are lexed as the parser needs them. The text is lexed whole before it is parsed, as far
// as anyone can tell: a lexer failure anywhere in it is reported rather than a parse failure.
tarnel::Result<VkdMapReader> read_vkd(std::string_view text) {
  auto stream = make_lexing_stream(text);
  if (!stream) return stream.take_failure();
  auto document = parse_document(*stream);
  if (auto lexed = stream->finish_lexing(); !lexed) return lexed.take_failure();
  if (!document) return document.take_failure();
  return open_map(std::move(*document));
}

tarnel::Result<VkdRecord> read_vkd_record(std::string_view text,
                                          std::span<const VkdFieldSpec> fields) {
  auto reader = read_vkd(text);
  if (!reader) return reader.take_failure();
  return read_record(*reader, fields);
}

std::string vkd_error_text(std::string_view message) {
  return "VKD error: " + tarnel::quoted(message);
}

}  // namespace vkd
