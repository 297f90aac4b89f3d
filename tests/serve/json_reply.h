#pragma once
// The settling answer of the server, `{"generation":N,"pages":P,"error":null}` or with the error as a
// JSON string, read strictly: exactly these three members in this order, nothing else.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnel::serve_test {

struct SyncReply {
  std::uint64_t generation = 0;
  std::uint64_t pages = 0;
  std::optional<std::string> error;  // the decoded text; absent for null
};

/// The reply, or the reason the text is not one (in `problem`).
std::optional<SyncReply> parse_sync_reply(std::string_view text, std::string& problem);

/// The text with the five HTML character references &amp; &lt; &gt; &quot; &#39; (and any numeric
/// one) decoded; `problem` is set when a raw '<' or '&' that starts no reference is found, which an
/// escaped text cannot hold.
std::string html_unescape(std::string_view html, std::string& problem);

}  // namespace tarnel::serve_test
