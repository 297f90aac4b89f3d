#pragma once
// Reports a finished tree to a sink, in the same order the parser reported it.

#include "pellum/pellum.h"
#include "sink.h"

namespace pellum {

/// Walks with an explicit stack, so any depth is fine.
void walk_node(const PellumNode& node, PellumSink& sink);
void walk_statement(const PellumStatement& statement, PellumSink& sink);

}  // namespace pellum
