#pragma once
// Turns process arguments into tokens: plain words, one-letter flags and long names.

#include <string>
#include <string_view>
#include <vector>

namespace tovi {

enum class ArgTokenKind {
  Value,  // a plain word: an argument name without dashes, or a data word
  Short,  // one character of a "-xyz" argument
  Long,   // the text after "--"
};

/// The printed name of a token kind ("Value", "Short", "Long").
const char* arg_token_kind_name(ArgTokenKind kind);

struct ArgToken {
  std::string text;
  ArgTokenKind kind;

  bool operator==(const ArgToken&) const = default;
};

/// Lexes every argument in order. Never fails: a lone "-" gives nothing, "--" an empty Long token.
std::vector<ArgToken> lex_arguments(const std::vector<std::string>& arguments);

/// The first character of a text (a whole UTF-8 sequence), or "" for the empty text.
std::string_view first_character(std::string_view text);

}  // namespace tovi
