/*
 * Renders statements that are already built as trees: each one is checked, then walked, with a
 * PellumHtmlWriter appending what the walk reports to one string. The first statement that fails
 * ends the rendering, and the HTML gathered so far is dropped.
 */
#include "html.h"

#include "tree_walk.h"

namespace pellum {

namespace {

// An empty list passes, since no node in it is of another kind. The check runs before the writer
// is made, so a refused list adds nothing to the output.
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
