/*
 * Turns a page body into HTML in two passes: the decoded characters are cut into tokens, then a
 * recursive-descent parser reads the tokens and builds the HTML as it goes, with no tree in
 * between. The parser's methods share one position in the token list, and a method that succeeds
 * leaves it just past what it read. The first failure is handed up unchanged and ends the parse,
 * so the order of the checks decides which message comes out.
 */
#include "pellum_model.h"

#include <cstddef>
#include <optional>
#include <vector>

#include "tarnel/utf8.h"

namespace tarnel::fuzz {
namespace {

enum class Kind {
  NewLine, Squiggly, BoldText, OpenAngle, LinkMarker, CloseAngle, ItalicText, OpenSquare, UserString,
  ImageMarker, UserComment, CloseSquare, OpenBracket, CloseBracket, HeadingMarker,
};

// The names go into expect()'s messages and are looked up by the enum's value, so they must keep
// the order of Kind: BoldText is 2 and finds the third name.
const char* name_of(Kind kind) {
  static const char* const kNames[] = {
      "NewLine", "Squiggly", "BoldText", "OpenAngle", "LinkMarker", "CloseAngle", "ItalicText", "OpenSquare",
      "UserString", "ImageMarker", "UserComment", "CloseSquare", "OpenBracket", "CloseBracket", "HeadingMarker",
  };
  return kNames[static_cast<int>(kind)];
}

struct Token {
  Kind kind;
  std::string text;
};

// A tilde counts as text here although single() knows it as a marker. lex() asks single() first,
// so it is a marker only where a token starts: "a~b" is one UserString, while "~b" is Squiggly and
// then "b".
bool is_text(char32_t c) {
  switch (c) {
    case '\n': case '\r': case '#': case '$': case '%': case '(': case ')': case '*': case '<': case '>':
    case '[': case ']': case '_':
      return false;
    default:
      return true;
  }
}

std::optional<Kind> single(char32_t c) {
  switch (c) {
    case '$': return Kind::ImageMarker;
    case '%': return Kind::LinkMarker;
    case '(': return Kind::OpenBracket;
    case ')': return Kind::CloseBracket;
    case '*': return Kind::ItalicText;
    case '>': return Kind::CloseAngle;
    case '[': return Kind::OpenSquare;
    case ']': return Kind::CloseSquare;
    case '_': return Kind::BoldText;
    case '~': return Kind::Squiggly;
    default: return std::nullopt;
  }
}

std::vector<Token> lex(const std::vector<char32_t>& c) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < c.size()) {
    // A comment runs up to the line feed but not over it, so the line feed becomes a NewLine of
    // its own. A carriage return does not stop it and ends up in the comment's text.
    if (c[i] == '#') {
      std::u32string text;
      while (i < c.size() && c[i] != '\n') text += c[i++];
      tokens.push_back({Kind::UserComment, utf8::encode(text)});
    } else if (auto kind = single(c[i])) {
      tokens.push_back({*kind, {}});
      ++i;
    } else if (c[i] == '<') {
      // Outside a comment, '<' followed by '3' is a heading marker wherever it stands, so "<3>"
      // does not open code, and a linked item whose closing '<' is followed by '3' fails on its
      // last token.
      const bool heading = i + 1 < c.size() && c[i + 1] == '3';
      tokens.push_back({heading ? Kind::HeadingMarker : Kind::OpenAngle, {}});
      i += heading ? 2 : 1;
    } else if (is_text(c[i])) {
      std::u32string text;
      while (i < c.size() && is_text(c[i])) text += c[i++];
      tokens.push_back({Kind::UserString, utf8::encode(text)});
    } else if (c[i] == '\n') {
      tokens.push_back({Kind::NewLine, {}});
      ++i;
    } else {  // a carriage return, alone or before a line feed
      tokens.push_back({Kind::NewLine, {}});
      // The pair counts as one line break. As two, it would end the list in "~a\r\n~b" after its
      // first item, since list() stops at a NewLine that no item has taken.
      i += i + 1 < c.size() && c[i + 1] == '\n' ? 2 : 1;
    }
  }
  return tokens;
}

class Parser {
 public:
  explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

  Result<std::string> document() {
    std::string html;
    // Comments count although they add no HTML, so a body of just "#x" gives an empty string,
    // while one of just line breaks fails below.
    std::size_t statements = 0;
    while (!at_end()) {
      const Kind kind = tokens_[pos_].kind;
      if (kind == Kind::NewLine) {
        ++pos_;
        continue;
      }
      ++statements;
      Result<std::string> statement = kind == Kind::UserComment ? comment()
                                      : kind == Kind::Squiggly  ? list()
                                      : kind == Kind::HeadingMarker ? heading()
                                                                    : paragraph();
      if (!statement) return statement;
      html += *statement;
    }
    if (statements == 0) return fail("Statement vector cannot be empty.");
    return html;
  }

 private:
  bool at_end() const { return pos_ >= tokens_.size(); }
  Kind kind() const { return tokens_[pos_].kind; }

  // Takes the next token if it has the wanted kind and returns its text, which is empty for a
  // marker. On failure the position stays where it was.
  Result<std::string> expect(Kind wanted) {
    if (at_end()) return fail("Unexpected end of token stream.");
    if (kind() != wanted) return fail("Expected a token of type \"" + std::string(name_of(wanted)) + "\"!");
    return tokens_[pos_++].text;
  }

  Result<std::string> comment() {
    ++pos_;
    return std::string();
  }

  // An item takes the line break that ends it, so items on consecutive lines join one list and an
  // empty line closes it: "~a\n~b" gives one ul with two li elements.
  Result<std::string> list() {
    std::string items;
    while (!at_end() && kind() == Kind::Squiggly) {
      auto item = list_item();
      if (!item) return item;
      items += *item;
    }
    return "<ul>" + items + "</ul>";
  }

  Result<std::string> heading() {
    // Each marker adds a level, with no upper bound: "<3<3Hi" is an h2 holding "Hi".
    std::size_t level = 0;
    while (!at_end() && kind() == Kind::HeadingMarker) ++level, ++pos_;
    std::string content;
    while (!at_end()) {
      if (kind() == Kind::NewLine) {
        ++pos_;
        break;
      }
      auto node = inline_node();
      if (!node) return node;
      content += *node;
    }
    const std::string tag = "h" + std::to_string(level);
    return "<" + tag + ">" + content + "</" + tag + ">";
  }

  Result<std::string> paragraph() {
    std::string content;
    while (!at_end()) {
      if (kind() == Kind::NewLine) {
        ++pos_;
        break;
      }
      // These kinds start a statement of their own, so the paragraph ends without taking the token
      // and document() dispatches on it next.
      if (kind() == Kind::Squiggly || kind() == Kind::UserComment || kind() == Kind::HeadingMarker) break;
      auto node = inline_node();
      if (!node) return node;
      content += *node;
    }
    return "<p>" + content + "</p>";
  }

  Result<std::string> inline_node() {
    switch (kind()) {
      case Kind::UserString: return tokens_[pos_++].text;
      case Kind::OpenAngle: return code();
      case Kind::BoldText: return span(Kind::BoldText, "strong");
      case Kind::ItalicText: return span(Kind::ItalicText, "i");
      case Kind::Squiggly: return list_item();
      case Kind::CloseAngle: return linked_item();
      default: return fail("Expected an inline element.");
    }
  }

  // Code holds exactly one UserString, so "<>" fails, and so does a marker between the angles.
  Result<std::string> code() {
    if (auto open = expect(Kind::OpenAngle); !open) return open;
    auto text = expect(Kind::UserString);
    if (!text) return text;
    if (auto close = expect(Kind::CloseAngle); !close) return close;
    return "<code>" + *text + "</code>";
  }

  // Reads up to the same delimiter or the end of the tokens, so an unclosed "*a" at the end of the
  // body still gives an i element. A line break before the delimiter fails in inline_node(). The
  // other delimiter nests: in "*a_b*" the last star opens a new i inside the strong element
  // instead of closing the first.
  Result<std::string> span(Kind delimiter, const std::string& tag) {
    ++pos_;
    std::string content;
    while (!at_end()) {
      if (kind() == delimiter) {
        ++pos_;
        break;
      }
      auto node = inline_node();
      if (!node) return node;
      content += *node;
    }
    return "<" + tag + ">" + content + "</" + tag + ">";
  }

  // A nested item takes the line break, so the outer item goes on into the next line: "~~a\n~b" is
  // one outer li that holds the li of a and the li of b.
  Result<std::string> list_item() {
    if (auto marker = expect(Kind::Squiggly); !marker) return marker;
    std::string content;
    while (!at_end()) {
      if (kind() == Kind::NewLine) {
        ++pos_;
        break;
      }
      auto node = inline_node();
      if (!node) return node;
      content += *node;
    }
    return "<li>" + content + "</li>";
  }

  // ">($[alt][url])<" or ">(%[alt][text][url])<".
  Result<std::string> linked_item() {
    // The third token tells an image from a link, so it must exist before any token is taken.
    // Input cut off sooner gets the end-of-stream message rather than the one below.
    if (pos_ + 2 >= tokens_.size()) return fail("Unexpected end of token stream.");
    const Kind third = tokens_[pos_ + 2].kind;
    if (tokens_[pos_ + 1].kind != Kind::OpenBracket || (third != Kind::ImageMarker && third != Kind::LinkMarker)) {
      return fail("Expected a linked item.");
    }
    const bool image = third == Kind::ImageMarker;
    std::vector<std::string> parts;
    for (Kind step : {Kind::CloseAngle, Kind::OpenBracket, third}) {
      if (auto token = expect(step); !token) return token;
    }
    // Each part is exactly one UserString, so "[]" or a url with '_' in it fails. Parts keep the
    // order of the source: ">(%[a][b][c])<" puts a in alt, b between the tags and c in href.
    for (int part = 0; part < (image ? 2 : 3); ++part) {
      for (Kind step : {Kind::OpenSquare, Kind::UserString, Kind::CloseSquare}) {
        auto token = expect(step);
        if (!token) return token;
        if (step == Kind::UserString) parts.push_back(*token);
      }
    }
    for (Kind step : {Kind::CloseBracket, Kind::OpenAngle}) {
      if (auto token = expect(step); !token) return token;
    }
    if (image) return "<img alt=\"" + parts[0] + "\" src=\"" + parts[1] + "\"/>";
    return "<a alt=\"" + parts[0] + "\" href=\"" + parts[2] + "\">" + parts[1] + "</a>";
  }

  std::vector<Token> tokens_;
  std::size_t pos_ = 0;
};

}  // namespace

Result<std::string> model_pellum_to_html(std::string_view body) {
  const std::vector<char32_t> characters = utf8::decode(body);
  if (characters.empty()) return fail("The supplied string cannot be empty.");
  std::vector<Token> tokens = lex(characters);
  // A text of characters always makes tokens, so the parser's empty-stream message cannot come up.
  return Parser(std::move(tokens)).document();
}

}  // namespace tarnel::fuzz
