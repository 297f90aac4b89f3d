#include "lexer.h"

#include <array>

namespace pellum {
namespace {

constexpr std::array<std::string_view, 15> kTokenKindNames = {
    "NewLine",    "Squiggly",    "BoldText",    "OpenAngle",   "LinkMarker",
    "CloseAngle", "ItalicText",  "OpenSquare",  "UserString",  "ImageMarker",
    "UserComment", "CloseSquare", "OpenBracket", "CloseBracket", "HeadingMarker",
};

constexpr std::string_view kNonTextChars = "\n\r#$%()*<>[]_";

constexpr std::array<bool, 256> make_text_byte_table() {
  std::array<bool, 256> table{};
  for (bool& entry : table) entry = true;
  for (char c : kNonTextChars) table[static_cast<unsigned char>(c)] = false;
  return table;
}

constexpr std::array<bool, 256> kTextByte = make_text_byte_table();

bool is_text_byte(char c) { return kTextByte[static_cast<unsigned char>(c)]; }

}  // namespace

std::string_view token_kind_name(PellumTokenKind kind) {
  const auto index = static_cast<std::size_t>(kind);
  return index < kTokenKindNames.size() ? kTokenKindNames[index] : std::string_view("Unknown");
}

bool is_text_char(char32_t c) { return c >= 0x80 || kTextByte[c]; }

bool PellumLexer::next(PellumTokenView& token) {
  if (pos_ >= body_.size()) return false;
  switch (body_[pos_]) {
    case '#': emit_text(token, PellumTokenKind::UserComment, end_of_comment()); break;
    case '$': emit(token, PellumTokenKind::ImageMarker, 1); break;
    case '%': emit(token, PellumTokenKind::LinkMarker, 1); break;
    case '(': emit(token, PellumTokenKind::OpenBracket, 1); break;
    case ')': emit(token, PellumTokenKind::CloseBracket, 1); break;
    case '*': emit(token, PellumTokenKind::ItalicText, 1); break;
    case '>': emit(token, PellumTokenKind::CloseAngle, 1); break;
    case '[': emit(token, PellumTokenKind::OpenSquare, 1); break;
    case ']': emit(token, PellumTokenKind::CloseSquare, 1); break;
    case '_': emit(token, PellumTokenKind::BoldText, 1); break;
    // Only here, where a token starts: inside a text run "~" is plain text.
    case '~': emit(token, PellumTokenKind::Squiggly, 1); break;
    case '<':
      if (pos_ + 1 < body_.size() && body_[pos_ + 1] == '3') {
        emit(token, PellumTokenKind::HeadingMarker, 2);
      } else {
        emit(token, PellumTokenKind::OpenAngle, 1);
      }
      break;
    case '\n': emit(token, PellumTokenKind::NewLine, 1); break;
    case '\r': {
      const bool pair = pos_ + 1 < body_.size() && body_[pos_ + 1] == '\n';
      emit(token, PellumTokenKind::NewLine, pair ? 2 : 1);
      break;
    }
    default: emit_text(token, PellumTokenKind::UserString, end_of_text_run()); break;
  }
  return true;
}

void PellumLexer::emit(PellumTokenView& token, PellumTokenKind kind, std::size_t length) {
  token = {kind, false, {}};
  pos_ += length;
}

void PellumLexer::emit_text(PellumTokenView& token, PellumTokenKind kind, std::size_t end) {
  token = {kind, true, body_.substr(pos_, end - pos_)};
  pos_ = end;
}

// A comment runs to the line feed, so a CR of a CR LF pair stays in its text.
std::size_t PellumLexer::end_of_comment() const {
  const std::size_t line_feed = body_.find('\n', pos_);
  return line_feed == std::string_view::npos ? body_.size() : line_feed;
}

std::size_t PellumLexer::end_of_text_run() const {
  std::size_t end = pos_ + 1;
  while (end < body_.size() && is_text_byte(body_[end])) ++end;
  return end;
}

tarnel::Result<std::vector<PellumToken>> lex_pellum(std::string_view body) {
  if (body.empty()) return tarnel::fail(std::string(kEmptyBodyMessage));
  std::vector<PellumToken> tokens;
  PellumLexer lexer(body);
  PellumTokenView token;
  while (lexer.next(token)) {
    PellumToken& owned = tokens.emplace_back();
    owned.kind = token.kind;
    if (token.has_text) owned.text.emplace(token.text);
  }
  return tokens;
}

}  // namespace pellum
