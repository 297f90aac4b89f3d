#pragma once
// Warnings for what a build accepts but the writer most likely did not mean, in a page's body: a "#"
// after text, which turns the rest of the line into a comment ("We are #1" becomes "We are "), and a link
// or image to a site address that no page and no copied file provides. Few and certain: a body that
// fails has none (its failure says more), and only addresses that begin with "/" are looked at.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnel/lsp/assist.h"
#include "tarnel/site/diagnostics.h"

namespace tarnel::lsp {

struct Warning {
  site::TextSpan span;         // in the page's text
  std::string code;      // "comment-in-text" or "unknown-address"
  std::string message;
  std::optional<std::string> replacement;  // the quick fix: the first byte of the span written so
};

/// The warnings of a page's text.
std::vector<Warning> page_warnings(const ProjectFacts& project, std::string_view page_text);

}  // namespace tarnel::lsp
