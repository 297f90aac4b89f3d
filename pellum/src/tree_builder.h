#pragma once
// Builds statements and node trees from the parser's reports.

#include <cstddef>
#include <string_view>
#include <vector>

#include "pellum/pellum.h"
#include "sink.h"

namespace pellum {

class PellumTreeBuilder final : public PellumSink {
 public:
  std::vector<PellumStatement> take_statements() { return std::move(statements_); }
  /// The node reported outside any statement, as a single parse step reports it.
  PellumNode take_node();

  void begin_statement(PellumStatementKind kind, std::size_t level) override;
  void end_statement() override;
  void text(std::string_view text) override;
  void code(std::string_view text) override;
  void image(std::string_view alt, std::string_view url) override;
  void link(std::string_view alt, std::string_view text, std::string_view url) override;
  void open_span(PellumNodeKind kind) override;
  void close_span(PellumNodeKind kind) override;

 private:
  /// Moves the finished nodes from `start` on out of `pending_`.
  std::vector<PellumNode> take_pending(std::size_t start);

  std::vector<PellumStatement> statements_;
  // Finished nodes whose parent is still open, and where each open span's children begin among
  // them. Keeping the open spans as indices (rather than as nodes) keeps deep nesting cheap.
  std::vector<PellumNode> pending_;
  std::vector<std::size_t> span_starts_;
};

}  // namespace pellum
