/*
 * Reads a VKD text into the values of a given list of fields, in three stages: the lexer makes
 * tokens, the parser turns them into a tree of entries, and the decoding functions turn each entry
 * into the shape its field asks for. A stage starts only when the one before has succeeded on the
 * whole text, so a syntax error near the end wins over a wrong type near the start. Messages are
 * passed up unchanged and the fuzz target compares them word for word, so their wording and the
 * order of the checks are both part of the result.
 */
#include "vkd_model.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>

#include "tarnel/text.h"
#include "tarnel/utf8.h"

namespace tarnel::fuzz {
namespace {

// ---- Tokens ----------------------------------------------------------------------------------

enum class Kind {
  Comma, Assign, Boolean, Integer, UserString, UserComment, OpenBracket, CloseBracket, SectionMarker,
  FloatingPoint,
};

// The enum's value is the index, so the names must stay in the order of Kind. They show up in
// expect()'s messages.
std::string name_of(Kind kind) {
  static const char* const kNames[] = {"Comma",       "Assign",      "Boolean",      "Integer",       "UserString",
                                       "UserComment", "OpenBracket", "CloseBracket", "SectionMarker", "FloatingPoint"};
  return kNames[static_cast<int>(kind)];
}

struct Token {
  Kind kind;
  // Filled for numbers, booleans and strings, the last without their quotes; empty for markers and
  // comments.
  std::string text;
};

// The index counts characters from zero, not bytes, because lex() works on decoded text.
std::string unexpected_at(std::size_t index) {
  return "Unexepected character at position \"" + std::to_string(index) + "\"!";
}

// The caller keeps `i` within `c`, so the subtraction cannot wrap around, and testing the length
// first keeps the view inside the vector.
bool matches(const std::vector<char32_t>& c, std::size_t i, std::u32string_view word) {
  return c.size() - i >= word.size() && std::u32string_view(c.data() + i, word.size()) == word;
}

Result<std::vector<Token>> lex(const std::vector<char32_t>& c) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < c.size()) {
    const char32_t ch = c[i];
    if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r') {
      ++i;
    } else if (ch == '|' || ch == ',' || ch == '[' || ch == ']') {
      tokens.push_back({ch == '|' ? Kind::SectionMarker : ch == ',' ? Kind::Comma
                        : ch == '[' ? Kind::OpenBracket : Kind::CloseBracket, {}});
      ++i;
    } else if (ch == '#') {
      while (i < c.size() && c[i] != '\n' && c[i] != '\r') ++i;
      tokens.push_back({Kind::UserComment, {}});
    } else if (ch == '>' && matches(c, i, U">~<")) {
      tokens.push_back({Kind::Assign, {}});
      i += 3;
    } else if (ch == 't' && matches(c, i, U"true")) {
      // What follows the word is not looked at: "truex" gives a Boolean and then fails on the x,
      // at position 4.
      tokens.push_back({Kind::Boolean, "true"});
      i += 4;
    } else if (ch == 'f' && matches(c, i, U"false")) {
      tokens.push_back({Kind::Boolean, "false"});
      i += 5;
    } else if (ch == '"') {
      // There are no escapes: a backslash is an ordinary character, line breaks are kept, and the
      // next quote ends the string.
      std::u32string text;
      ++i;
      while (i < c.size() && c[i] != '"') text += c[i++];
      if (i == c.size()) return fail("Unexpected end of token stream!");
      ++i;
      tokens.push_back({Kind::UserString, utf8::encode(text)});
    } else if (ch >= '0' && ch <= '9') {
      // Digits and dots are taken together and the dots counted afterwards, so the position
      // reported is the one after the run: "1.2.3" at the start of a text fails at 5, not at the
      // second dot. A single dot makes a float, also at the end as in "1.".
      std::string run;
      while (i < c.size() && ((c[i] >= '0' && c[i] <= '9') || c[i] == '.')) run += static_cast<char>(c[i++]);
      const auto dots = std::count(run.begin(), run.end(), '.');
      if (dots >= 2) return fail(unexpected_at(i));
      tokens.push_back({dots == 0 ? Kind::Integer : Kind::FloatingPoint, run});
    } else {
      // A '>' that does not begin the whole assignment sign ends up here, and so does a minus
      // sign, which is why no number is negative.
      return fail(unexpected_at(i));
    }
  }
  return tokens;
}

// ---- Document --------------------------------------------------------------------------------

struct Entry;
using Entries = std::vector<Entry>;

enum class ValueKind { Comment, Bool, Str, Float, Int, BoolArray, FloatArray, IntArray, StrArray, Section, SectionArray };

// The kind tells which list to read. convert() puts a value into the list for its type, so a
// scalar sits at index 0 of that list. A default Entry is a comment, which the decoders pass over.
struct Entry {
  ValueKind kind = ValueKind::Comment;
  std::string key;
  std::vector<std::string> texts;  // scalar or array elements as their token texts (a string's own text)
  std::vector<double> floats;
  std::vector<std::uint64_t> ints;
  std::vector<bool> bools;
  std::vector<Entries> sections;   // one for Section, one per element for SectionArray
};

class Parser {
 public:
  explicit Parser(std::vector<Token> tokens) : t_(std::move(tokens)) {}

  Result<Entries> document() {
    Entries entries;
    while (i_ < t_.size()) {
      auto entry = statement();
      if (!entry) return entry.take_failure();
      entries.push_back(std::move(*entry));
    }
    return entries;
  }

 private:
  // Looks ahead without moving. The message ends in a colon where expect()'s ends in a full stop,
  // so swapping one call for the other changes the result.
  Result<Kind> peek(std::size_t k) const {
    if (i_ + k >= t_.size()) return fail("Unexpected end of token stream:");
    return t_[i_ + k].kind;
  }

  Result<Token> expect(Kind kind) {
    if (i_ >= t_.size()) return fail("Unexpected end of token stream.");
    if (t_[i_].kind != kind) return fail("Expected token of type \"" + name_of(kind) + "\"!");
    return t_[i_++];
  }

  // Looks at up to three tokens without taking them, to choose the method that then reads the
  // statement again from its key.
  Result<Entry> statement() {
    auto first = peek(0);
    if (!first) return first.take_failure();
    if (*first == Kind::UserString) {
      auto second = peek(1);
      if (!second) return second.take_failure();
      if (*second == Kind::Assign) {
        auto third = peek(2);
        if (!third) return third.take_failure();
        switch (*third) {
          case Kind::Boolean: case Kind::Integer: case Kind::UserString: case Kind::FloatingPoint: return scalar(*third);
          case Kind::OpenBracket: return array();
          case Kind::SectionMarker: return section();
          default: return fail("Unexpected value token.");
        }
      }
    }
    if (*first == Kind::UserComment) {
      ++i_;
      return Entry{};
    }
    return fail("Expected a string and then an assignment smybol.");
  }

  Result<std::string> key_and_assign() {
    auto key = expect(Kind::UserString);
    if (!key) return key.take_failure();
    if (auto assign = expect(Kind::Assign); !assign) return assign.take_failure();
    return key->text;
  }

  // Converts a value token into `entry`, as an element of an array or the entry's one value.
  static Status convert(Kind kind, const std::string& text, Entry& entry) {
    switch (kind) {
      case Kind::Boolean: entry.bools.push_back(text == "true"); break;
      case Kind::UserString: entry.texts.push_back(text); break;
      case Kind::Integer: {
        std::uint64_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The lexer lets only digits into an Integer, so overflow is the one way to fail:
        // 18446744073709551615 still fits and one more does not.
        if (error == std::errc::result_out_of_range) return fail("number too large to fit in target type");
        entry.ints.push_back(value);
        break;
      }
      // A literal too large for a double becomes infinity here instead of failing, unlike an
      // integer.
      default: entry.floats.push_back(std::strtod(text.c_str(), nullptr)); break;
    }
    return {};
  }

  static ValueKind scalar_kind(Kind kind, bool array) {
    switch (kind) {
      case Kind::Boolean: return array ? ValueKind::BoolArray : ValueKind::Bool;
      case Kind::UserString: return array ? ValueKind::StrArray : ValueKind::Str;
      case Kind::Integer: return array ? ValueKind::IntArray : ValueKind::Int;
      default: return array ? ValueKind::FloatArray : ValueKind::Float;
    }
  }

  Result<Entry> scalar(Kind kind) {
    Entry entry;
    auto key = key_and_assign();
    if (!key) return key.take_failure();
    entry.key = *key;
    auto value = expect(kind);
    if (!value) return value.take_failure();
    if (auto ok = convert(kind, value->text, entry); !ok) return ok.take_failure();
    entry.kind = scalar_kind(kind, false);
    return entry;
  }

  // The statements up to the bar that closes the innermost section, or the end of the tokens.
  Result<Entries> section_body() {
    Entries entries;
    while (i_ < t_.size()) {
      // The bar of a nested section is taken inside statement(), so one seen here belongs to this
      // section.
      if (t_[i_].kind == Kind::SectionMarker) {
        ++i_;
        break;
      }
      auto entry = statement();
      if (!entry) return entry.take_failure();
      entries.push_back(std::move(*entry));
    }
    return entries;
  }

  Result<Entry> section() {
    Entry entry;
    auto key = key_and_assign();
    if (!key) return key.take_failure();
    entry.key = *key;
    if (auto bar = expect(Kind::SectionMarker); !bar) return bar.take_failure();
    auto body = section_body();
    if (!body) return body.take_failure();
    entry.kind = ValueKind::Section;
    entry.sections.push_back(std::move(*body));
    return entry;
  }

  // The token after the bracket, number 3 counting from the key at 0, fixes the element type for
  // the whole array, so "[]" fails here. An array that parses thus has at least one element, which
  // describe_first_element() and the reads of sections[0] rely on.
  Result<Entry> array() {
    auto fourth = peek(3);
    if (!fourth) return fourth.take_failure();
    switch (*fourth) {
      case Kind::Boolean: case Kind::Integer: case Kind::UserString: case Kind::FloatingPoint:
        return scalar_array(*fourth);
      case Kind::SectionMarker: return section_array();
      default: return fail("Unexpected token.");
    }
  }

  Result<Entry> scalar_array(Kind element) {
    Entry entry;
    auto key = key_and_assign();
    if (!key) return key.take_failure();
    entry.key = *key;
    if (auto open = expect(Kind::OpenBracket); !open) return open.take_failure();
    while (i_ < t_.size()) {
      if (t_[i_].kind == Kind::CloseBracket) {
        ++i_;
        break;
      }
      // Looked up before the element is taken, so an element that is the last token fails as an
      // unexpected end even when it also has the wrong kind.
      auto after = peek(1);
      if (!after) return after.take_failure();
      auto value = expect(element);
      if (!value) return value.take_failure();
      // A comma may also stand before the bracket: in "[1,]" this round takes 1 and the comma, and
      // the next one meets the bracket.
      if (*after != Kind::CloseBracket) {
        if (auto comma = expect(Kind::Comma); !comma) return comma.take_failure();
      }
      // Converted after the separator was checked, so a missing comma is reported before a number
      // that is too large.
      if (auto ok = convert(element, value->text, entry); !ok) return ok.take_failure();
    }
    entry.kind = scalar_kind(element, true);
    return entry;
  }

  Result<Entry> section_array() {
    Entry entry;
    auto key = key_and_assign();
    if (!key) return key.take_failure();
    entry.key = *key;
    if (auto open = expect(Kind::OpenBracket); !open) return open.take_failure();
    while (i_ < t_.size()) {
      if (t_[i_].kind == Kind::CloseBracket) {
        ++i_;
        break;
      }
      if (auto bar = expect(Kind::SectionMarker); !bar) return bar.take_failure();
      Entries section;
      while (i_ < t_.size()) {
        // A bar here ends the element, as statement() takes those of sections nested in it. The
        // bar needs a token after it, either the closing bracket or a comma, while an element cut
        // off by the end of the tokens is kept with what it has.
        if (t_[i_].kind == Kind::SectionMarker) {
          auto after = peek(1);
          if (!after) return after.take_failure();
          ++i_;
          if (*after != Kind::CloseBracket) {
            if (auto comma = expect(Kind::Comma); !comma) return comma.take_failure();
          }
          break;
        }
        auto inner = statement();
        if (!inner) return inner.take_failure();
        section.push_back(std::move(*inner));
      }
      entry.sections.push_back(std::move(section));
    }
    entry.kind = ValueKind::SectionArray;
    return entry;
  }

  std::vector<Token> t_;
  std::size_t i_ = 0;
};

// ---- Decoding --------------------------------------------------------------------------------

// The fewest significant digits that read back as the value, written out in full with zeros where the
// exponent asks for them: 8.00000004906962e16 is "80000000490696200.0", not the exact "...208.0".
std::string float_text(double value) {
  // Infinity has no digits or exponent to take apart, so it must leave before the search for the
  // 'e'.
  if (value == std::numeric_limits<double>::infinity()) return "inf";
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string scientific(buffer, end);
  const std::size_t e = scientific.find('e');
  std::string digits = scientific.substr(0, e);
  digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
  // 2.5 arrives as "2.5e+00": the digits are "25" and the exponent is 0, so the point goes after
  // the first digit.
  const int exponent = std::atoi(scientific.c_str() + e + 1);
  // The decimal point goes after digit number exponent + 1, counting from the first.
  const long point = exponent + 1L;
  // 0.05 is "5e-02": the point comes out as -1, so one zero goes between "0." and the 5.
  if (point <= 0) return "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  // 100 is "1e+02": one digit and a point of 3, so two zeros are added, then ".0" to keep it apart
  // from an integer.
  if (static_cast<std::size_t>(point) >= digits.size()) {
    return digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0') + ".0";
  }
  return digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
}

std::string describe_bool(bool value) { return value ? "boolean `true`" : "boolean `false`"; }
std::string describe_float(double value) { return "floating point `" + float_text(value) + "`"; }
// A lone integer is shown as signed, so 18446744073709551615 becomes -1. As the first element of
// an array the same number is shown in full by describe_unsigned().
std::string describe_signed(std::uint64_t value) {
  return "integer `" + std::to_string(static_cast<std::int64_t>(value)) + "`";
}
std::string describe_unsigned(std::uint64_t value) { return "integer `" + std::to_string(value) + "`"; }
std::string describe_string(const std::string& text) { return "string " + quoted(text); }

// The description of an entry's value where it stands alone.
std::string describe(const Entry& entry) {
  switch (entry.kind) {
    case ValueKind::Bool: return describe_bool(entry.bools[0]);
    case ValueKind::Str: return describe_string(entry.texts[0]);
    case ValueKind::Float: return describe_float(entry.floats[0]);
    case ValueKind::Int: return describe_signed(entry.ints[0]);
    case ValueKind::Section: return "map";
    // Left for the arrays, since comments are skipped before an entry is described.
    default: return "sequence";
  }
}

Failure<std::string> invalid(const std::string& description, const char* expected) {
  return fail("invalid type: " + description + ", expected " + expected);
}

// An empty section fails as soon as it is opened. One that holds just a comment is not empty,
// because the comment is an entry, and it reads as a map without keys.
Status opened(const Entries& entries) {
  if (entries.empty()) return fail("AST cannot be empty.");
  return {};
}

Result<std::string> read_string(const Entry& entry) {
  if (entry.kind == ValueKind::Str) return entry.texts[0];
  // The section is opened although a string is wanted, because the message for an empty one comes
  // before the type mismatch.
  if (entry.kind == ValueKind::Section) {
    if (auto ok = opened(entry.sections[0]); !ok) return ok.take_failure();
  }
  return invalid(describe(entry), "a string");
}

// The first element of an array that is not an array of strings, described as a sequence element.
std::string describe_first_element(const Entry& entry) {
  switch (entry.kind) {
    case ValueKind::BoolArray: return describe_bool(entry.bools[0]);
    case ValueKind::FloatArray: return describe_float(entry.floats[0]);
    case ValueKind::IntArray: return describe_unsigned(entry.ints[0]);
    default: return describe_string(entry.texts[0]);
  }
}

bool is_array(ValueKind kind) {
  return kind == ValueKind::BoolArray || kind == ValueKind::FloatArray || kind == ValueKind::IntArray ||
         kind == ValueKind::StrArray || kind == ValueKind::SectionArray;
}

Result<std::vector<std::string>> read_string_list(const Entry& entry) {
  if (entry.kind == ValueKind::StrArray) return entry.texts;
  // Reading stops at the first element that is not a string, so only the first section is opened
  // and an empty one after it is not reached.
  if (entry.kind == ValueKind::SectionArray) {
    if (auto ok = opened(entry.sections[0]); !ok) return ok.take_failure();
    return invalid("map", "a string");
  }
  // An array of the wrong type fails on its first element, so the message describes that element
  // and not a sequence: [7] gives "invalid type: integer `7`, expected a string".
  if (is_array(entry.kind)) return invalid(describe_first_element(entry), "a string");
  if (entry.kind == ValueKind::Section) {
    if (auto ok = opened(entry.sections[0]); !ok) return ok.take_failure();
  }
  return invalid(describe(entry), "a sequence");
}

Result<ModelMap> map_of(const Entries& entries) {
  if (auto ok = opened(entries); !ok) return ok.take_failure();
  ModelMap map;
  for (const Entry& inner : entries) {
    if (inner.kind == ValueKind::Comment) continue;
    auto text = read_string(inner);
    if (!text) return text.take_failure();
    // A repeated key replaces the earlier value, unlike a repeated field of the record, which
    // fails in model_read_record().
    map[inner.key] = std::move(*text);
  }
  return map;
}

Result<ModelMap> read_string_map(const Entry& entry) {
  if (entry.kind == ValueKind::Section) return map_of(entry.sections[0]);
  return invalid(describe(entry), "a map");
}

Result<std::vector<ModelMap>> read_string_map_list(const Entry& entry) {
  if (entry.kind == ValueKind::SectionArray) {
    std::vector<ModelMap> maps;
    for (const Entries& section : entry.sections) {
      auto map = map_of(section);
      if (!map) return map.take_failure();
      maps.push_back(std::move(*map));
    }
    return maps;
  }
  if (is_array(entry.kind)) return invalid(describe_first_element(entry), "a map");
  if (entry.kind == ValueKind::Section) {
    if (auto ok = opened(entry.sections[0]); !ok) return ok.take_failure();
  }
  return invalid(describe(entry), "a sequence");
}

Status skip(const Entry& entry);

Status skip_all(const Entries& entries) {
  if (auto ok = opened(entries); !ok) return ok;
  for (const Entry& inner : entries) {
    if (inner.kind == ValueKind::Comment) continue;
    if (auto ok = skip(inner); !ok) return ok;
  }
  return {};
}

// An entry that no field asks for is still walked, since an empty section at any depth in it fails
// the record. Scalars and their arrays have nothing left to check, as the parser has already
// converted them.
Status skip(const Entry& entry) {
  if (entry.kind != ValueKind::Section && entry.kind != ValueKind::SectionArray) return {};
  for (const Entries& section : entry.sections) {
    if (auto ok = skip_all(section); !ok) return ok;
  }
  return {};
}

Result<ModelValue> read_shape(const Entry& entry, vkd::VkdShape shape) {
  switch (shape) {
    case vkd::VkdShape::String: {
      auto value = read_string(entry);
      if (!value) return value.take_failure();
      return ModelValue(std::move(*value));
    }
    case vkd::VkdShape::StringList: {
      auto value = read_string_list(entry);
      if (!value) return value.take_failure();
      return ModelValue(std::move(*value));
    }
    case vkd::VkdShape::StringMap: {
      auto value = read_string_map(entry);
      if (!value) return value.take_failure();
      return ModelValue(std::move(*value));
    }
    case vkd::VkdShape::StringMapList: {
      auto value = read_string_map_list(entry);
      if (!value) return value.take_failure();
      return ModelValue(std::move(*value));
    }
  }
  // Every case above returns, so this is reached only for a shape that none of them names.
  return fail("unknown shape");
}

}  // namespace

// A value stands at the index of its field, and an optional field that the text lacks keeps a
// default ModelValue. Entries are decoded in the order of the text and the first failure wins.
Result<std::vector<ModelValue>> model_read_record(std::string_view text, std::span<const vkd::VkdFieldSpec> fields) {
  const std::vector<char32_t> characters = utf8::decode(text);
  if (characters.empty()) return fail("The supplied string cannot be empty.");
  auto tokens = lex(characters);
  if (!tokens) return tokens.take_failure();
  // A text of white space alone stops here. One of comments alone goes on, since a comment makes a
  // token, and fails only if some field is required.
  if (tokens->empty()) return fail("Token stream cannot be empty.");
  auto document = Parser(std::move(*tokens)).document();
  if (!document) return document.take_failure();

  std::vector<ModelValue> values(fields.size());
  std::vector<bool> read(fields.size(), false);
  for (const Entry& entry : *document) {
    if (entry.kind == ValueKind::Comment) continue;
    std::optional<std::size_t> field;
    for (std::size_t f = 0; f < fields.size(); ++f) {
      if (fields[f].name == entry.key) field = f;
    }
    if (!field) {
      if (auto ok = skip(entry); !ok) return ok.take_failure();
      continue;
    }
    // Checked before the value is read, so a repeated field that also has the wrong type fails as
    // a duplicate.
    if (read[*field]) return fail("duplicate field `" + std::string(fields[*field].name) + "`");
    auto value = read_shape(entry, fields[*field].shape);
    if (!value) return value.take_failure();
    values[*field] = std::move(*value);
    read[*field] = true;
  }
  // Runs after all entries have been read, so a wrong type is reported before a missing field. Of
  // several missing fields, the one listed first in `fields` is named.
  for (std::size_t f = 0; f < fields.size(); ++f) {
    if (fields[f].required && !read[f]) return fail("missing field `" + std::string(fields[f].name) + "`");
  }
  return values;
}

}  // namespace tarnel::fuzz
