#pragma once
// Pellum, the markup language of page bodies: text → tokens → statements holding inline nodes →
// an HTML fragment. Every failure is a message text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarnel/base/result.h"

namespace pellum {

// ---- Tokens ----------------------------------------------------------------------------------

/// The kinds of token, in their fixed order. Their printed names are part of the messages.
enum class PellumTokenKind : std::uint8_t {
  NewLine,        // LF, CR LF, or a lone CR
  Squiggly,       // "~" where a token starts
  BoldText,       // "_"
  OpenAngle,      // "<" not followed by "3"
  LinkMarker,     // "%"
  CloseAngle,     // ">"
  ItalicText,     // "*"
  OpenSquare,     // "["
  UserString,     // a run of text characters
  ImageMarker,    // "$"
  UserComment,    // "#" up to the end of the line
  CloseSquare,    // "]"
  OpenBracket,    // "("
  CloseBracket,   // ")"
  HeadingMarker,  // "<3"
};

/// The printed name of a kind ("UserString").
std::string_view token_kind_name(PellumTokenKind kind);

struct PellumToken {
  PellumTokenKind kind = PellumTokenKind::NewLine;
  std::optional<std::string> text;  // present for UserString and UserComment only

  bool operator==(const PellumToken&) const = default;
};

/// False exactly for LF, CR and the markup characters # $ % ( ) * < > [ ] _.
bool is_text_char(char32_t c);

/// The tokens of a body, in source order. Fails only on the empty text.
tarnel::Result<std::vector<PellumToken>> lex_pellum(std::string_view body);

// ---- Document tree ---------------------------------------------------------------------------

enum class PellumNodeKind : std::uint8_t { Text, Code, Image, Link, ListItem, Bold, Italic };

/// An inline element. Which fields a node uses depends on its kind: Text and Code use `text`;
/// Image uses `alt` and `url`; Link uses `alt`, `text` and `url`; ListItem, Bold and Italic use
/// `children`. Trees may be arbitrarily deep: copying and destroying them never recurse.
struct PellumNode {
  PellumNodeKind kind = PellumNodeKind::Text;
  std::string text;
  std::string alt;
  std::string url;
  std::vector<PellumNode> children;

  static PellumNode make_text(std::string text);
  static PellumNode make_code(std::string text);
  static PellumNode make_image(std::string alt, std::string url);
  static PellumNode make_link(std::string alt, std::string text, std::string url);
  /// A ListItem, Bold or Italic node.
  static PellumNode make_span(PellumNodeKind kind, std::vector<PellumNode> children = {});

  PellumNode() = default;
  PellumNode(const PellumNode& other);
  PellumNode(PellumNode&&) noexcept = default;
  PellumNode& operator=(const PellumNode& other);
  PellumNode& operator=(PellumNode&&) noexcept = default;
  ~PellumNode();
};

enum class PellumStatementKind : std::uint8_t { Comment, Paragraph, List, Heading };

/// A block-level item. A Comment keeps nothing; a List holds ListItem nodes; `level` is used by
/// Heading only (at least 1, no upper bound).
struct PellumStatement {
  PellumStatementKind kind = PellumStatementKind::Paragraph;
  std::size_t level = 0;
  std::vector<PellumNode> nodes;
};

/// The statements of a token list. The list may come out empty (line breaks only); the input may not.
tarnel::Result<std::vector<PellumStatement>> parse_pellum(std::span<const PellumToken> tokens);

// ---- HTML ------------------------------------------------------------------------------------

/// The HTML fragment of the statements, one element after the other; fails on an empty list.
tarnel::Result<std::string> render_pellum(std::span<const PellumStatement> statements);
/// One statement's element ("" for a comment); fails on a List holding anything but ListItems.
tarnel::Result<std::string> render_statement(const PellumStatement& statement);
/// One node's HTML. Texts are copied as they are, without escaping.
std::string render_node(const PellumNode& node);

/// Lexes, parses and renders a body; the first failure ends the chain with its message.
tarnel::Result<std::string> pellum_to_html(std::string_view body);

}  // namespace pellum
