/*
 * Turns tokens, documents and decoded values into one-line texts that the tests compare as
 * strings. The overloads build on join and wrap, and entries, values and sections call one another
 * recursively to follow the nesting. The two parse helpers run the same text through a full token
 * list and through a lexing stream; parse_dump gives a single text when they agree and a message
 * holding both when they do not.
 */
#include "dump.h"

#include <algorithm>

#include "describe.h"
#include "lexer.h"
#include "parser.h"
#include "token_stream.h"

namespace vkd::testing {
namespace {

// Puts the separator before each element but the first, so an empty list gives an empty text and a
// list of one has no separator.
template <class List, class Item>
std::string join(const List& list, Item item, std::string_view separator) {
  std::string out;
  bool first = true;
  for (const auto& element : list) {
    if (!first) out += separator;
    first = false;
    out += item(element);
  }
  return out;
}

// Built by appending: g++ 12 warns falsely about "x" + std::string + "y" at -O3.
std::string wrap(std::string_view open, std::string_view text, std::string_view close) {
  std::string out(open);
  out.append(text).append(close);
  return out;
}

std::string in_quotes(const std::string& text) { return wrap("\"", text, "\""); }

// Recurses through dump(VkdEntry) and dump_value, one round of calls for each level of nesting, so
// a very deep document would use up the call stack here.
std::string dump_section(const VkdSection& section) {
  return wrap("{",
              join(
                  section, [](const VkdEntry& e) { return dump(e); }, " "),
              "}");
}

std::string dump_value(const VkdValue& value) {
  switch (value.kind()) {
    // dump(VkdEntry) returns before it asks for the value of a comment; the case keeps the switch
    // complete.
    case VkdEntryKind::Comment:
      return "";
    case VkdEntryKind::Bool:
      return value.as<VkdEntryKind::Bool>() ? "true" : "false";
    case VkdEntryKind::Str:
      return in_quotes(value.as<VkdEntryKind::Str>());
    case VkdEntryKind::Float:
      return format_float(value.as<VkdEntryKind::Float>());
    case VkdEntryKind::Int:
      return std::to_string(value.as<VkdEntryKind::Int>());
    case VkdEntryKind::BoolArray:
      return join(
          value.as<VkdEntryKind::BoolArray>(), [](bool b) { return b ? "true" : "false"; }, ", ");
    case VkdEntryKind::FloatArray:
      // format_float guarantees a decimal point for finite numbers, which keeps 2.0 in a float
      // array distinct from 2 in an integer array.
      return join(value.as<VkdEntryKind::FloatArray>(), format_float, ", ");
    case VkdEntryKind::IntArray:
      return join(
          value.as<VkdEntryKind::IntArray>(), [](std::uint64_t n) { return std::to_string(n); },
          ", ");
    case VkdEntryKind::StrArray:
      return join(value.as<VkdEntryKind::StrArray>(), in_quotes, ", ");
    case VkdEntryKind::Section:
      return dump_section(value.as<VkdEntryKind::Section>());
    case VkdEntryKind::SectionArray:
      return join(value.as<VkdEntryKind::SectionArray>(), dump_section, " ");
  }
  return "?";
}

// Indexed by the numeric value of VkdEntryKind, so the names must stand in the order of the enum.
// A kind added to the enum needs its name at the same place here.
constexpr const char* kEntryKindNames[] = {
    "Comment",    "Bool",     "Str",      "Float",   "Int",          "BoolArray",
    "FloatArray", "IntArray", "StrArray", "Section", "SectionArray",
};

}  // namespace

std::string dump(const std::vector<VkdToken>& tokens) {
  return join(
      tokens,
      [](const VkdToken& t) {
        std::string out(token_kind_name(t.kind));
        // A text that is present but empty still gets its parentheses: an empty string dumps as
        // UserString(), while a token without text is the bare kind name, such as Assign.
        if (t.text) out += wrap("(", *t.text, ")");
        return out;
      },
      " ");
}

std::string dump(const VkdEntry& entry) {
  const std::string name = kEntryKindNames[static_cast<int>(entry.kind())];
  // A comment has neither key nor value to show, so it is the bare name without parentheses.
  if (entry.kind() == VkdEntryKind::Comment) return name;
  return name + wrap("(", entry.key, ": ") + wrap("", dump_value(entry.value), ")");
}

std::string dump(const VkdDocument& document) {
  return join(
      document, [](const VkdEntry& e) { return dump(e); }, " ");
}

std::string dump(const std::string& text) { return in_quotes(text); }

std::string dump(const VkdStringList& list) { return wrap("[", join(list, in_quotes, ", "), "]"); }

std::string dump(const VkdStringMap& map) {
  std::vector<std::string> pairs;
  for (const auto& [key, text] : map) pairs.push_back(key + ": " + in_quotes(text));
  // Sorting the finished pairs makes the text independent of the order in which the map hands out
  // its entries.
  std::sort(pairs.begin(), pairs.end());
  return wrap("{",
              join(
                  pairs, [](const std::string& s) { return s; }, ", "),
              "}");
}

std::string dump(const VkdStringMapList& maps) {
  return wrap("[",
              join(
                  maps, [](const VkdStringMap& m) { return dump(m); }, ", "),
              "]");
}

std::string lex_dump(std::string_view text) { return dump(lex(text)); }

namespace {

// Lexes everything first, so a lexer failure returns before any parsing. Blank text lexes to no
// tokens without failing; make_token_stream is what then refuses the empty list.
std::string parse_listed(std::string_view text) {
  auto tokens = lex(text);
  if (!tokens) return "error: " + tokens.error();
  auto stream = make_token_stream(std::move(*tokens));
  if (!stream) return "error: " + stream.error();
  return dump(parse_document(*stream));
}

std::string parse_lexing(std::string_view text) {
  auto stream = make_lexing_stream(text);
  if (!stream) return "error: " + stream.error();
  auto document = parse_document(*stream);
  // Must come before the document is dumped: the parser may stop early, and a lexer failure
  // further on takes precedence over the parse failure. Without this step the result would differ
  // from parse_listed for a text such as "a" >~< , ? where both stages fail.
  if (auto lexed = stream->finish_lexing(); !lexed) return "error: " + lexed.error();
  return dump(document);
}

}  // namespace

// A disagreement matches no expected text, so each test that compares this result checks both
// routes at once.
std::string parse_dump(std::string_view text) {
  const std::string listed = parse_listed(text);
  const std::string lexing = parse_lexing(text);
  if (listed == lexing) return listed;
  return "token list gives " + listed + " but lexing stream gives " + lexing;
}

}  // namespace vkd::testing
