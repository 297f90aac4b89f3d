#include "pellum/pellum.h"

#include <string>

#include "html.h"
#include "parser.h"

namespace pellum {

// The parser reads straight from the lexer and reports straight to the HTML writer, without a
// token list or a tree.
tarnel::Result<std::string> pellum_to_html(std::string_view body) {
  std::string html;
  // Markup grows a body by about a sixth, so this room usually holds the whole page: one
  // allocation where growing from empty took seven (the caller trims what is left over).
  html.reserve(body.size() + body.size() / 4);
  PellumHtmlWriter writer(html);
  if (auto status = parse_body(body, writer); !status) return status.take_failure();
  if (writer.statement_count() == 0) return tarnel::fail(std::string(kNoStatementsMessage));
  return html;
}

}  // namespace pellum
