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

namespace {

// Takes what the parser reports and keeps only the count of statements.
class CountingSink final : public PellumSink {
 public:
  void begin_statement(PellumStatementKind, std::size_t) override { ++statements; }
  void end_statement() override {}
  void text(std::string_view) override {}
  void code(std::string_view) override {}
  void image(std::string_view, std::string_view) override {}
  void link(std::string_view, std::string_view, std::string_view) override {}
  void open_span(PellumSpanKind) override {}
  void close_span(PellumSpanKind) override {}
  std::size_t statements = 0;
};

}  // namespace

std::optional<std::size_t> pellum_failure_offset(std::string_view body) {
  if (body.empty()) return 0;
  CountingSink sink;
  PellumTokenStream stream(body);
  if (!PellumParser(stream, sink).parse_statements()) return stream.stop_offset(body);
  if (sink.statements == 0) return 0;
  return std::nullopt;
}

}  // namespace pellum
