/*
 * Turns text from the server under test back into plain values, so that tests can compare them
 * with what they expect. The sync reply is read by one forward pass of a cursor over a fixed
 * sequence of literals, numbers and a string; no whitespace or reordering is accepted, and the
 * first mismatch ends the parse with a byte position. HTML unescaping is lenient instead: it
 * reports a problem but still returns the whole text. Both decode escapes to code points and share
 * one UTF-8 encoder.
 */
#include "serve/json_reply.h"

#include <cctype>

namespace tarnel::serve_test {
namespace {

// The lead byte carries the high bits and each following byte six more, so 0xE9 becomes C3 A9.
void append_utf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The cursor never passes the end of the text, which keeps substr in literal from throwing. The
// text is only viewed, so it must outlive the reader.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // A mismatch leaves the cursor where it was, so a caller can try another form at the same place.
  // Near the end substr returns a shorter piece, which compares unequal.
  bool literal(std::string_view expected) {
    if (text_.substr(at_, expected.size()) != expected) return false;
    at_ += expected.size();
    return true;
  }
  bool number(std::uint64_t& value) {
    const std::size_t start = at_;
    value = 0;
    while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_]))) {
      value = value * 10 + static_cast<std::uint64_t>(text_[at_++] - '0');
    }
    // At least one digit is required and a leading zero is refused: "0" passes, "07" does not.
    return at_ > start && (at_ - start == 1 || text_[start] != '0');
  }
  bool hex4(std::uint32_t& code) {
    code = 0;
    for (int i = 0; i < 4; ++i, ++at_) {
      if (at_ >= text_.size() || !std::isxdigit(static_cast<unsigned char>(text_[at_]))) return false;
      const char ch = static_cast<char>(std::tolower(static_cast<unsigned char>(text_[at_])));
      code = code * 16 + static_cast<std::uint32_t>(ch <= '9' ? ch - '0' : ch - 'a' + 10);
    }
    return true;
  }
  bool string(std::string& out) {
    if (!literal("\"")) return false;
    while (at_ < text_.size()) {
      const char ch = text_[at_++];
      // The closing quote is the only successful way out; running out of text fails.
      if (ch == '"') return true;
      if (static_cast<unsigned char>(ch) < 0x20) return false;  // control characters must be escaped
      if (ch != '\\') {
        out += ch;
        continue;
      }
      if (at_ >= text_.size()) return false;
      const char escape = text_[at_++];
      switch (escape) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          std::uint32_t code = 0;
          if (!hex4(code)) return false;
          if (code >= 0xD800 && code < 0xDC00) {
            std::uint32_t low = 0;
            if (!literal("\\u") || !hex4(low) || low < 0xDC00 || low >= 0xE000) return false;
            // Each half of a surrogate pair gives ten bits: D83D DE00 becomes 0x10000 + 0xF400 +
            // 0x200 = 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          } else if (code >= 0xDC00 && code < 0xE000) {
            return false;
          }
          append_utf8(out, code);
          break;
        }
        default:
          return false;
      }
    }
    return false;
  }
  bool at_end() const { return at_ == text_.size(); }
  std::size_t at() const { return at_; }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<SyncReply> parse_sync_reply(std::string_view text, std::string& problem) {
  SyncReply reply;
  Reader reader(text);
  // Holds the reader by reference, so the position is where reading stood at the failure.
  const auto fail = [&](const char* what) {
    problem = std::string(what) + " at byte " + std::to_string(reader.at()) + " of " + std::string(text);
    return std::nullopt;
  };
  if (!reader.literal("{\"generation\":") || !reader.number(reply.generation)) return fail("no generation");
  if (!reader.literal(",\"pages\":") || !reader.number(reply.pages)) return fail("no page count");
  if (!reader.literal(",\"error\":")) return fail("no error member");
  if (!reader.literal("null")) {
    std::string error;
    if (!reader.string(error)) return fail("the error is neither null nor a JSON string");
    reply.error = std::move(error);
  }
  if (!reader.literal("}")) return fail("no closing brace");
  if (!reader.at_end()) return fail("text after the object");
  return reply;
}

std::string html_unescape(std::string_view html, std::string& problem) {
  std::string out;
  for (std::size_t i = 0; i < html.size(); ++i) {
    const char ch = html[i];
    // The character is still copied and scanning goes on, so a later problem replaces this
    // message.
    if (ch == '<' || ch == '>') {
      problem = "a raw '" + std::string(1, ch) + "' at byte " + std::to_string(i);
    }
    if (ch != '&') {
      out += ch;
      continue;
    }
    const std::size_t end = html.find(';', i);
    // Without a semicolon the name is empty and ends up as unknown.
    const std::string_view name = end == std::string_view::npos ? std::string_view() : html.substr(i + 1, end - i - 1);
    std::uint32_t code = 0;
    bool known = true;
    if (name == "amp") {
      code = '&';
    } else if (name == "lt") {
      code = '<';
    } else if (name == "gt") {
      code = '>';
    } else if (name == "quot") {
      code = '"';
    } else if (name == "apos") {
      code = '\'';
    } else if (name.size() >= 2 && name[0] == '#') {
      const bool hex = name[1] == 'x' || name[1] == 'X';
      const std::string_view digits = name.substr(hex ? 2 : 1);
      // "&#x;" has no digits and is refused; "&#39;" and "&#x27;" both give 39.
      known = !digits.empty();
      for (const char digit : digits) {
        const auto lower = static_cast<char>(std::tolower(static_cast<unsigned char>(digit)));
        if (std::isdigit(static_cast<unsigned char>(lower))) {
          code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(lower - '0');
        } else if (hex && lower >= 'a' && lower <= 'f') {
          code = code * 16 + static_cast<std::uint32_t>(lower - 'a' + 10);
        } else {
          known = false;
        }
      }
    } else {
      known = false;
    }
    if (!known) {
      problem = "a raw '&' that starts no character reference at byte " + std::to_string(i);
      out += ch;
      // Only the ampersand is consumed, so a reference inside the rejected span is still decoded:
      // "& &lt;" gives "& <".
      continue;
    }
    append_utf8(out, code);
    // The loop's increment then steps past the semicolon. Decoded output is not scanned again, so
    // "&amp;lt;" gives "&lt;".
    i = end;
  }
  return out;
}

}  // namespace tarnel::serve_test
