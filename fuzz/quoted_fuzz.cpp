// The quoted form must accept any valid UTF-8 text, always produce valid UTF-8 between two quotes, and
// be undone exactly by reading its escapes back.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "support.h"
#include "tarnel/text.h"
#include "tarnel/utf8.h"

namespace {

// Reads "\u{hex}" at `pos` (just after the backslash and "u").
std::optional<char32_t> read_code_point(std::string_view body, std::size_t& pos) {
  if (pos >= body.size() || body[pos] != '{') return std::nullopt;
  const std::size_t close = body.find('}', pos);
  if (close == std::string_view::npos || close == pos + 1 || close - pos > 7) return std::nullopt;
  char32_t value = 0;
  for (std::size_t i = pos + 1; i < close; ++i) {
    const char c = body[i];
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<char32_t>(digit);
  }
  pos = close + 1;
  return value;
}

// The text a quoted form stands for, or nothing when it is not one.
std::optional<std::string> unquoted(std::string_view quoted) {
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') return std::nullopt;
  const std::string_view body = quoted.substr(1, quoted.size() - 2);
  std::string text;
  for (std::size_t pos = 0; pos < body.size();) {
    const char c = body[pos++];
    if (c == '"') return std::nullopt;  // a bare quote inside would end the form early
    if (c != '\\') {
      text.push_back(c);
      continue;
    }
    if (pos >= body.size()) return std::nullopt;
    switch (body[pos++]) {
      case '"': text.push_back('"'); break;
      case '\\': text.push_back('\\'); break;
      case 't': text.push_back('\t'); break;
      case 'r': text.push_back('\r'); break;
      case 'n': text.push_back('\n'); break;
      case '0': text.push_back('\0'); break;
      case 'u': {
        const auto code_point = read_code_point(body, pos);
        if (!code_point) return std::nullopt;
        tarnel::utf8::append(text, *code_point);
        break;
      }
      default: return std::nullopt;
    }
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!tarnel::utf8::is_valid(text)) return 0;
  const std::string out = tarnel::quoted(text);
  tarnel::fuzz::require_utf8(out, "the quoted form is UTF-8");
  tarnel::fuzz::require(unquoted(out) == std::string(text), "reading the escapes back gives the text", out);
  return 0;
}
