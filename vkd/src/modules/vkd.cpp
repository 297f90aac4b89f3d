/*
 * Runs a text through lexing, the token stream, parsing and the map reader in that order, and
 * hands the first failure on unchanged; records are read on top of that same chain.
 */
#include "vkd/vkd.h"

#include "lexer.h"
#include "parser.h"
#include "tarnel/base/text.h"
#include "token_stream.h"

namespace vkd {

tarnel::Result<VkdMapReader> read_vkd(std::string_view text) {
  auto tokens = lex(text);
  if (!tokens) return tokens.take_failure();
  auto stream = make_token_stream(std::move(*tokens));
  if (!stream) return stream.take_failure();
  // The whole text is lexed by now, so a lexing failure is returned before parsing can report one.
  auto document = parse_document(*stream);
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
