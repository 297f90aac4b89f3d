#include "pellum/pellum.h"

#include <string>

#include "html.h"
#include "lexer.h"
#include "parser.h"
#include "token_stream.h"

namespace pellum {

// The parser reads straight from the lexer and reports straight to the HTML writer: the result is
// the same as lexing, parsing and rendering in three steps, without a token list or a tree.
tarnel::Result<std::string> pellum_to_html(std::string_view body) {
  if (body.empty()) return tarnel::fail(std::string(kEmptyBodyMessage));
  std::string html;
  html.reserve(body.size() + body.size() / 4 + 64);
  PellumHtmlWriter writer(html);
  PellumTokenStream stream(body);
  if (auto status = PellumParser<PellumHtmlWriter>(stream, writer).parse_statements(); !status)
    return status.take_failure();
  if (writer.statement_count() == 0) return tarnel::fail(std::string(kNoStatementsMessage));
  return html;
}

}  // namespace pellum
