#include "tree_walk.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace pellum {
namespace {

bool is_span(PellumNodeKind kind) {
  return kind == PellumNodeKind::ListItem || kind == PellumNodeKind::Bold || kind == PellumNodeKind::Italic;
}

void report_leaf(const PellumNode& node, PellumSink& sink) {
  switch (node.kind) {
    case PellumNodeKind::Text: sink.text(node.text); break;
    case PellumNodeKind::Code: sink.code(node.text); break;
    case PellumNodeKind::Image: sink.image(node.alt, node.url); break;
    case PellumNodeKind::Link: sink.link(node.alt, node.text, node.url); break;
    default: break;
  }
}

}  // namespace

void walk_node(const PellumNode& root, PellumSink& sink) {
  // Each entry is an open span and the index of its next child.
  std::vector<std::pair<const PellumNode*, std::size_t>> open;
  auto enter = [&](const PellumNode& node) {
    if (!is_span(node.kind)) {
      report_leaf(node, sink);
      return;
    }
    sink.open_span(node.kind);
    open.emplace_back(&node, 0);
  };
  enter(root);
  while (!open.empty()) {
    auto& [span, next] = open.back();
    if (next == span->children.size()) {
      sink.close_span(span->kind);
      open.pop_back();
      continue;
    }
    enter(span->children[next++]);
  }
}

void walk_statement(const PellumStatement& statement, PellumSink& sink) {
  sink.begin_statement(statement.kind, statement.level);
  // A comment keeps nothing, so nodes a comment was given are not part of it.
  if (statement.kind != PellumStatementKind::Comment) {
    for (const PellumNode& node : statement.nodes) walk_node(node, sink);
  }
  sink.end_statement();
}

}  // namespace pellum
