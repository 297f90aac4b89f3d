/*
 * Turns the flat run of reports into trees, making no node for a span until it closes. Finished
 * nodes collect in `pending_`; closing a span cuts off the tail that began at its recorded start
 * and puts one parent node in its place, and ending a statement takes whatever is left. Opens and
 * closes must therefore balance within each statement.
 */
#include "tree_builder.h"

#include <iterator>
#include <string>
#include <utility>

namespace pellum {

PellumNode PellumTreeBuilder::take_node() {
  if (pending_.empty()) return {};
  return std::move(pending_.front());
}

void PellumTreeBuilder::begin_statement(PellumStatementKind kind, std::size_t level) {
  PellumStatement& statement = statements_.emplace_back();
  statement.kind = kind;
  statement.level = level;
}

void PellumTreeBuilder::end_statement() { statements_.back().nodes = take_pending(0); }

void PellumTreeBuilder::text(std::string_view text) { pending_.push_back(PellumNode::make_text(std::string(text))); }

void PellumTreeBuilder::code(std::string_view text) { pending_.push_back(PellumNode::make_code(std::string(text))); }

void PellumTreeBuilder::image(std::string_view alt, std::string_view url) {
  pending_.push_back(PellumNode::make_image(std::string(alt), std::string(url)));
}

void PellumTreeBuilder::link(std::string_view alt, std::string_view text, std::string_view url) {
  pending_.push_back(PellumNode::make_link(std::string(alt), std::string(text), std::string(url)));
}

void PellumTreeBuilder::open_span(PellumNodeKind) { span_starts_.push_back(pending_.size()); }

void PellumTreeBuilder::close_span(PellumNodeKind kind) {
  // For `_a *b*_` the starts are 0 and 1: closing the italic span wraps the text at 1, then
  // closing the bold one takes both nodes from 0.
  const std::size_t start = span_starts_.back();
  span_starts_.pop_back();
  PellumNode span = PellumNode::make_span(kind, take_pending(start));
  pending_.push_back(std::move(span));
}

std::vector<PellumNode> PellumTreeBuilder::take_pending(std::size_t start) {
  const auto first = pending_.begin() + static_cast<std::ptrdiff_t>(start);
  std::vector<PellumNode> taken(std::make_move_iterator(first), std::make_move_iterator(pending_.end()));
  pending_.erase(first, pending_.end());
  return taken;
}

}  // namespace pellum
