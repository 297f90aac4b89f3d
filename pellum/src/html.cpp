#include "html.h"

#include <charconv>

#include "tree_walk.h"

namespace pellum {

void PellumHtmlWriter::begin_statement(PellumStatementKind kind, std::size_t level) {
  ++statement_count_;
  statement_ = kind;
  level_ = level;
  switch (kind) {
    case PellumStatementKind::Comment: break;
    case PellumStatementKind::Paragraph: out_ += "<p>"; break;
    case PellumStatementKind::List: out_ += "<ul>"; break;
    case PellumStatementKind::Heading:
      out_ += "<h";
      append_level();
      out_ += '>';
      break;
  }
}

void PellumHtmlWriter::end_statement() {
  switch (statement_) {
    case PellumStatementKind::Comment: break;
    case PellumStatementKind::Paragraph: out_ += "</p>"; break;
    case PellumStatementKind::List: out_ += "</ul>"; break;
    case PellumStatementKind::Heading:
      out_ += "</h";
      append_level();
      out_ += '>';
      break;
  }
}

void PellumHtmlWriter::append_level() {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, level_);
  out_.append(digits, result.ptr);
}

void PellumHtmlWriter::text(std::string_view text) { out_ += text; }

void PellumHtmlWriter::code(std::string_view text) {
  out_ += "<code>";
  out_ += text;
  out_ += "</code>";
}

void PellumHtmlWriter::image(std::string_view alt, std::string_view url) {
  out_ += "<img alt=\"";
  out_ += alt;
  out_ += "\" src=\"";
  out_ += url;
  out_ += "\"/>";
}

void PellumHtmlWriter::link(std::string_view alt, std::string_view text, std::string_view url) {
  out_ += "<a alt=\"";
  out_ += alt;
  out_ += "\" href=\"";
  out_ += url;
  out_ += "\">";
  out_ += text;
  out_ += "</a>";
}

void PellumHtmlWriter::open_span(PellumNodeKind kind) {
  switch (kind) {
    case PellumNodeKind::ListItem: out_ += "<li>"; break;
    case PellumNodeKind::Bold: out_ += "<strong>"; break;
    case PellumNodeKind::Italic: out_ += "<i>"; break;
    default: break;
  }
}

void PellumHtmlWriter::close_span(PellumNodeKind kind) {
  switch (kind) {
    case PellumNodeKind::ListItem: out_ += "</li>"; break;
    case PellumNodeKind::Bold: out_ += "</strong>"; break;
    case PellumNodeKind::Italic: out_ += "</i>"; break;
    default: break;
  }
}

namespace {

bool holds_only_list_items(const PellumStatement& statement) {
  for (const PellumNode& node : statement.nodes) {
    if (node.kind != PellumNodeKind::ListItem) return false;
  }
  return true;
}

tarnel::Status append_statement(std::string& out, const PellumStatement& statement) {
  if (statement.kind == PellumStatementKind::List && !holds_only_list_items(statement)) {
    return tarnel::fail("Unexpected statement type.");
  }
  PellumHtmlWriter writer(out);
  walk_statement(statement, writer);
  return {};
}

}  // namespace

tarnel::Result<std::string> render_pellum(std::span<const PellumStatement> statements) {
  if (statements.empty()) return tarnel::fail(std::string(kNoStatementsMessage));
  std::string html;
  for (const PellumStatement& statement : statements) {
    if (auto status = append_statement(html, statement); !status) return status.take_failure();
  }
  return html;
}

tarnel::Result<std::string> render_statement(const PellumStatement& statement) {
  std::string html;
  if (auto status = append_statement(html, statement); !status) return status.take_failure();
  return html;
}

std::string render_node(const PellumNode& node) {
  std::string html;
  PellumHtmlWriter writer(html);
  walk_node(node, writer);
  return html;
}

}  // namespace pellum
