/*
 * Cuts a byte stream into messages by the Content-Length header before each body, and puts that
 * header before bodies that go out. feed appends bytes in whatever pieces they arrive; next is
 * then called until no whole message is left, since one piece may complete several messages or
 * none. The two share buffer_ and start_, the offset of the first byte not yet taken.
 */
#include "tarnel/lsp/framing.h"

#include <charconv>
#include <cstdint>
#include <optional>

namespace tarnel::lsp {
namespace {

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

void FrameReader::feed(std::string_view bytes) {
  // Drop what was taken before growing, so the buffer holds at most the unread part and the new bytes.
  if (start_ > 0 && start_ >= buffer_.size() / 2) {
    // Bytes are moved only once at least half are taken, so an erase never moves more than it
    // drops: with 60 of 100 taken, 40 move.
    buffer_.erase(0, start_);
    start_ = 0;
  }
  buffer_.append(bytes);
}

FrameReader::Next FrameReader::next() {
  const std::string_view unread = std::string_view(buffer_).substr(start_);
  const std::size_t end = unread.find("\r\n\r\n");
  if (end == std::string_view::npos) {
    if (unread.size() <= kMostHeaderBytes) return {};
    // No empty line where one must be: pass over all but the last bytes, which may begin a header.
    start_ = buffer_.size() - 3;
    return {Status::Malformed, {}, "a header part longer than " + std::to_string(kMostHeaderBytes) + " bytes"};
  }
  const std::string_view headers = unread.substr(0, end);
  std::optional<std::size_t> length;
  std::string problem;
  std::size_t at = 0;
  while (at <= headers.size() && problem.empty()) {
    std::size_t line_end = headers.find("\r\n", at);
    if (line_end == std::string_view::npos) line_end = headers.size();
    const std::string_view line = headers.substr(at, line_end - at);
    // The last line has no line break within headers, so this steps past the size and ends the
    // loop. An empty header part still gets one round and fails for want of a colon.
    at = line_end + 2;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
      problem = "a header line without ':'";
      break;
    }
    if (!same_ignoring_case(trim(line.substr(0, colon)), "Content-Length")) continue;  // Content-Type and others
    const std::string_view value = trim(line.substr(colon + 1));
    std::uint64_t number = 0;
    const auto [rest, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    // from_chars stops at the first character that is no digit; comparing rest with the end
    // refuses "12x", which would otherwise pass as 12.
    if (error != std::errc() || rest != value.data() + value.size() || value.empty()) {
      problem = "a Content-Length that is no number";
    } else {
      length = static_cast<std::size_t>(number);
    }
  }
  if (problem.empty() && !length) problem = "a header part without Content-Length";
  if (!problem.empty()) {
    start_ += end + 4;
    return {Status::Malformed, {}, std::move(problem)};
  }
  if (unread.size() - end - 4 < *length) return {};
  // The body is copied out, as the next feed may move the bytes that unread points at.
  Next message{Status::Message, std::string(unread.substr(end + 4, *length)), {}};
  start_ += end + 4 + *length;
  return message;
}

std::string frame(std::string_view body) {
  std::string out = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  out.append(body);
  return out;
}

}  // namespace tarnel::lsp
