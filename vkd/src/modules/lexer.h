#pragma once
// Turns a VKD text into its tokens, all at once or one at a time.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tarnel/base/result.h"
#include "token.h"

namespace vkd {

/// Reads the tokens of a text one at a time, without holding them. The text must outlive the
/// lexer and its tokens. Indexes in messages and columns count characters, not bytes: the lexer
/// walks the UTF-8 bytes and counts the continuation bytes it passes, so it never decodes.
class VkdLexer {
 public:
  explicit VkdLexer(std::string_view text)
      : begin_(text.data()), cursor_(text.data()), end_(text.data() + text.size()) {}

  /// Appends the next tokens, at most `count` of them, to `tokens`. Fails with the failure that
  /// ends the text (an empty text fails with "The supplied string cannot be empty."), after
  /// appending the tokens before it.
  tarnel::Status read(std::vector<VkdToken>& tokens, std::size_t count);

  /// True when the text has been read to its end or to its failure.
  bool done() const { return done_; }

 private:
  void skip_blanks();
  bool read_token(std::vector<VkdToken>& tokens);
  bool follows(std::string_view word) const;
  VkdToken& emit(std::vector<VkdToken>& tokens, VkdTokenKind kind, std::size_t bytes,
                 std::size_t characters);
  void emit_text(std::vector<VkdToken>& tokens, VkdTokenKind kind, const char* text,
                 std::size_t text_bytes, std::size_t bytes, std::size_t characters);
  bool comment(std::vector<VkdToken>& tokens);
  bool string(std::vector<VkdToken>& tokens);
  bool number(std::vector<VkdToken>& tokens);
  bool unexpected(const char* at);

  // The character index of a byte the cursor has reached or passed.
  std::size_t index_of(const char* at) const {
    return static_cast<std::size_t>(at - begin_) - continuation_bytes_;
  }

  const char* begin_;
  const char* cursor_;
  const char* end_;
  std::size_t continuation_bytes_ = 0;  // UTF-8 continuation bytes before the cursor
  std::size_t line_ = 0;
  std::size_t line_start_ = 0;  // character index where the current line starts
  bool done_ = false;
  std::string failure_;
};

/// The tokens of `text` in text order (empty for a text of blanks and line breaks), or the first
/// failure; an empty text fails with "The supplied string cannot be empty.". The tokens view
/// `text`, which must outlive them.
tarnel::Result<std::vector<VkdToken>> lex(std::string_view text);

}  // namespace vkd
