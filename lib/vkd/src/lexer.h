#pragma once
// Turns a VKD text into its tokens, all at once or one at a time.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnel/result.h"
#include "token.h"

namespace vkd {

/// Reads the tokens of a text one at a time, without holding them. The text must outlive the
/// lexer and its tokens. The lexer walks the UTF-8 bytes and never decodes: every character it
/// acts on is ASCII, and bytes outside ASCII can only stand inside strings and comments. Indexes
/// in messages count characters; columns, which no message shows, count bytes.
class VkdLexer {
 public:
  explicit VkdLexer(std::string_view text)
      : begin_(text.data()),
        cursor_(text.data()),
        end_(text.data() + text.size()),
        line_start_(text.data()) {}

  /// Writes the next tokens, at most `capacity` of them, from `out` on, and returns how many.
  /// Stops at the end of the text or at its failure, after writing the tokens before it.
  std::size_t read(VkdToken* out, std::size_t capacity);

  /// True when the text has been read to its end or to its failure.
  bool done() const { return done_; }

  /// The failure that ended the text, once read has met it: an empty text fails with "The
  /// supplied string cannot be empty.".
  const std::optional<std::string>& failure() const { return failure_; }

 private:
  std::size_t stop(std::string failure, std::size_t count);
  std::string unexpected(const char* at) const;

  const char* begin_;
  const char* cursor_;
  const char* end_;
  std::size_t line_ = 0;
  const char* line_start_;  // where the current line starts
  bool done_ = false;
  std::optional<std::string> failure_;
};

/// The tokens of `text` in text order (empty for a text of blanks and line breaks), or the first
/// failure; an empty text fails with "The supplied string cannot be empty.". The tokens view
/// `text`, which must outlive them.
tarnel::Result<std::vector<VkdToken>> lex(std::string_view text);

}  // namespace vkd
