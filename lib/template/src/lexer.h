#pragma once
// The lexer cuts a template text into literal runs and tags. It knows the tag brackets, the
// escape of "{" and the trimming marks; what a tag means is the compiler's business.

#include <cstddef>
#include <string>
#include <string_view>

#include "program.h"
#include "tarnel/result.h"

namespace tarnel::templates {

enum class TokenKind : std::uint8_t {
  Literal,   // text copied to the output
  Comment,   // {# ... #}
  BlockTag,  // {{ ... }}
  ValueTag,  // { ... }
};

/// The printed name of a token kind.
const char* token_kind_name(TokenKind kind);

struct Token {
  TokenKind kind = TokenKind::Literal;
  Slice raw;    // the whole token in the source; for a literal, escape backslashes included
  Slice inner;  // tags: the text between the brackets without its trimming marks and white space
  bool trim_left = false;
  bool trim_right = false;
};

/// A compile failure: the reason text and the source offset it refers to.
struct CompileFault {
  std::size_t offset = 0;
  std::string reason;
};

class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}

  bool at_end() const { return pos_ == text_.size(); }
  /// Reads the next token; must not be called at the end.
  Result<Token, CompileFault> next();

 private:
  Token read_literal();
  Result<Token, CompileFault> read_tag(TokenKind kind, std::size_t opening_length,
                                       std::string_view closing);
  /// Where `closing` first occurs on the current line at or after `from`, or npos.
  std::size_t find_closing_on_line(std::size_t from, std::string_view closing) const;
  Slice inner_of_tag(std::size_t begin, std::size_t end, bool& trim_left, bool& trim_right) const;

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace tarnel::templates
