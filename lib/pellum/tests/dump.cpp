/*
 * Turns tokens and parser callbacks into one string that a test can compare whole. DumpSink
 * appends to a single text as the parser reports statements, spans and leaves, and its fresh_ flag
 * decides whether the next piece needs a space first. dump_step runs one step on a new parser and
 * a new sink; the token form of dump_parse goes through it, while the body form hands the text to
 * parse_body.
 */
#include "dump.h"

#include "sink.h"
#include "tarnel/text.h"

namespace pellum::testing {
namespace {

class DumpSink final : public PellumSink {
 public:
  std::string out;

  void begin_statement(PellumStatementKind kind, std::size_t level) override {
    separate();
    comment_ = kind == PellumStatementKind::Comment;
    // A comment opens no bracket, so the piece after it needs a space; after "Paragraph[" none is
    // due. This must come after separate(), which still reads the flag left by the piece before.
    fresh_ = !comment_;
    switch (kind) {
      case PellumStatementKind::Comment: out += "Comment"; break;
      case PellumStatementKind::Paragraph: out += "Paragraph["; break;
      case PellumStatementKind::List: out += "List["; break;
      case PellumStatementKind::Heading: out += "Heading" + std::to_string(level) + "["; break;
    }
  }
  void end_statement() override {
    // comment_ holds only the latest begin_statement, so this relies on statements not being
    // nested.
    if (!comment_) out += ']';
    fresh_ = false;
  }
  void text(std::string_view text) override { leaf("Text(" + tarnel::quoted(text) + ")"); }
  void code(std::string_view text) override { leaf("Code(" + tarnel::quoted(text) + ")"); }
  void image(std::string_view alt, std::string_view url) override {
    leaf("Image(" + tarnel::quoted(alt) + ", " + tarnel::quoted(url) + ")");
  }
  void link(std::string_view alt, std::string_view text, std::string_view url) override {
    leaf("Link(" + tarnel::quoted(alt) + ", " + tarnel::quoted(text) + ", " + tarnel::quoted(url) + ")");
  }
  void open_span(PellumSpanKind kind) override {
    separate();
    out += kind == PellumSpanKind::Bold ? "Bold[" : kind == PellumSpanKind::Italic ? "Italic[" : "Item[";
    fresh_ = true;
  }
  void close_span(PellumSpanKind) override {
    out += ']';
    fresh_ = false;
  }

 private:
  void separate() {
    if (!fresh_) out += ' ';
  }
  void leaf(const std::string& text) {
    separate();
    out += text;
    fresh_ = false;
  }

  bool fresh_ = true;  // nothing yet since the last "["
  bool comment_ = false;
};

}  // namespace

std::string dump(std::span<const PellumToken> tokens) {
  std::string out;
  for (const PellumToken& token : tokens) {
    if (!out.empty()) out += ' ';
    out += token_kind_name(token.kind);
    // Tests for presence, not length: an empty text still gets its parentheses, a missing one
    // leaves the bare kind name.
    if (!token.text) continue;
    out += '(';
    out += tarnel::quoted(*token.text);
    out += ')';
  }
  return out;
}

std::string dump_parse(std::string_view body) {
  DumpSink sink;
  if (auto status = parse_body(body, sink); !status) return "error: " + status.error();
  return sink.out;
}

std::string dump_parse(std::span<const PellumToken> tokens) {
  PellumTokenStream stream(tokens);
  return dump_step(stream, &PellumParser::parse_statements);
}

std::string dump_step(PellumTokenStream& stream, tarnel::Status (PellumParser::*step)()) {
  DumpSink sink;
  PellumParser parser(stream, sink);
  // On a failure the partial output is dropped, but `stream` stays where the step left it, so a
  // test can go on from there.
  if (auto status = (parser.*step)(); !status) return "error: " + status.error();
  return sink.out;
}

}  // namespace pellum::testing
