#pragma once
// The base protocol's framing: each message is a header part ("Name: value" lines ending in CR LF, then
// an empty line) and a body of exactly Content-Length bytes.

#include <cstddef>
#include <string>
#include <string_view>

namespace tarnel::lsp {

/// Cuts the bytes read from the client into message bodies. A header part that cannot be read is
/// passed over (up to its empty line) and reported, so that the messages after it still arrive.
class FrameReader {
 public:
  enum class Status { Message, Incomplete, Malformed };
  struct Next {
    Status status = Status::Incomplete;
    std::string body;     // Message: the body
    std::string problem;  // Malformed: what was wrong with the header part
  };

  /// Appends bytes read from the input.
  void feed(std::string_view bytes);
  /// The next message, or Incomplete when more bytes are needed, or Malformed for a header part
  /// passed over.
  Next next();
  /// Bytes fed and not yet taken (a part of a message at the end of the input).
  std::size_t pending() const { return buffer_.size() - start_; }

 private:
  std::string buffer_;
  std::size_t start_ = 0;
};

/// The header part and the body of one message to send.
std::string frame(std::string_view body);

/// The largest header part accepted; past it without an empty line the bytes are passed over.
inline constexpr std::size_t kMostHeaderBytes = 8192;

}  // namespace tarnel::lsp
