#pragma once
// Matches argument tokens against the declarations.

#include <vector>

#include "lexer.h"
#include "tarnel/result.h"
#include "tovi/tovi.h"

namespace tovi {

/// Matches every token in order: a name, a "--name" or a declared letter, each followed by one
/// data word when the argument takes data. The first mismatch fails with its message.
tarnel::Result<std::vector<ParsedArgument>> match_arguments(const std::vector<ArgToken>& tokens,
                                                            const std::vector<ArgumentSpec>& specs);

/// The options and operands of Syntax::Options.
struct MatchedOptions {
  std::vector<ParsedArgument> options;
  std::vector<std::string> operands;
};
/// Matches every argument in order as Syntax::Options reads it. The first mismatch fails with its message.
tarnel::Result<MatchedOptions> match_options(const std::vector<std::string>& arguments,
                                             const std::vector<ArgumentSpec>& specs);

}  // namespace tovi
