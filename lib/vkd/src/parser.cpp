#include "parser.h"

#include <iterator>
#include <string>
#include <variant>
#include <vector>

#include "scalar.h"

namespace vkd {
namespace {

using tarnel::fail;
using tarnel::Result;
using tarnel::Status;

constexpr std::string_view kNotAStatement = "Expected a string and then an assignment smybol.";
constexpr std::string_view kBadValueToken = "Unexpected value token.";
constexpr std::string_view kBadArrayStart = "Unexpected token.";
constexpr std::string_view kNotAnArray =
    "Expected a string, an assignment smybol, and an open square bracket.";
constexpr std::string_view kEmptyKey = "Received an empty key.";
constexpr std::string_view kEmptyValue = "Received an empty value.";
constexpr std::string_view kEmptyElement = "Received an empty string.";
// Entries a document or a section usually has at most (a front matter has four to six).
constexpr std::size_t kFewEntries = 8;

bool is_scalar(VkdTokenKind kind) {
  return kind == VkdTokenKind::Boolean || kind == VkdTokenKind::Integer ||
         kind == VkdTokenKind::UserString || kind == VkdTokenKind::FloatingPoint;
}

// Converts a value token into `value`; the token's kind chooses the value's kind.
Status read_scalar(const VkdToken& token, VkdValue& value) {
  if (!token.text) return fail(std::string(kEmptyValue));
  const std::string_view text = *token.text;
  switch (token.kind) {
    case VkdTokenKind::Boolean: {
      auto boolean = parse_boolean(text);
      if (!boolean) return boolean.take_failure();
      value.emplace<VkdEntryKind::Bool>(*boolean);
      return {};
    }
    case VkdTokenKind::Integer: {
      auto integer = parse_unsigned(text);
      if (!integer) return integer.take_failure();
      value.emplace<VkdEntryKind::Int>(*integer);
      return {};
    }
    case VkdTokenKind::FloatingPoint: {
      auto number = parse_float(text);
      if (!number) return number.take_failure();
      value.emplace<VkdEntryKind::Float>(*number);
      return {};
    }
    default:
      value.emplace<VkdEntryKind::Str>(text);
      return {};
  }
}

// Elements of the array being read, one list per element kind. Arrays do not nest, so one set
// serves the whole parse; each array then gets a vector of exactly its size.
struct ArrayElements {
  std::vector<bool> booleans;
  std::vector<std::uint64_t> integers;
  std::vector<double> floats;
  std::vector<std::string> strings;

  // Converts an element token as a scalar statement converts its value.
  Status add(VkdTokenKind kind, const VkdToken& token) {
    if (!token.text) return fail(std::string(kEmptyElement));
    const std::string_view text = *token.text;
    switch (kind) {
      case VkdTokenKind::Boolean: {
        auto boolean = parse_boolean(text);
        if (!boolean) return boolean.take_failure();
        booleans.push_back(*boolean);
        return {};
      }
      case VkdTokenKind::Integer: {
        auto integer = parse_unsigned(text);
        if (!integer) return integer.take_failure();
        integers.push_back(*integer);
        return {};
      }
      case VkdTokenKind::FloatingPoint: {
        auto number = parse_float(text);
        if (!number) return number.take_failure();
        floats.push_back(*number);
        return {};
      }
      default:
        strings.emplace_back(text);
        return {};
    }
  }

  // Moves the elements into `value`, as the array kind that `kind` elements make.
  void take(VkdTokenKind kind, VkdValue& value) {
    switch (kind) {
      case VkdTokenKind::Boolean:
        value.emplace<VkdEntryKind::BoolArray>(booleans.begin(), booleans.end());
        break;
      case VkdTokenKind::Integer:
        value.emplace<VkdEntryKind::IntArray>(integers.begin(), integers.end());
        break;
      case VkdTokenKind::FloatingPoint:
        value.emplace<VkdEntryKind::FloatArray>(floats.begin(), floats.end());
        break;
      default:
        value.emplace<VkdEntryKind::StrArray>(std::make_move_iterator(strings.begin()),
                                              std::make_move_iterator(strings.end()));
        break;
    }
    clear();
  }

  void clear() {
    booleans.clear();
    integers.clear();
    floats.clear();
    strings.clear();
  }
};

// A section value or a section array whose closing token has not come yet. The entries it gathers
// (for an array: those of the element being read) lie on the parser's entry stack from `first`.
struct OpenValue {
  std::string key;
  bool is_array = false;
  bool in_element = false;           // arrays: between an element's bars
  std::vector<VkdSection> sections;  // arrays: the elements read so far
  std::size_t first = 0;
};

// Statements nest through sections without limit. Instead of recursing, which would tie the depth
// to the call stack, a statement that opens a section pushes it on `open_`; the statements that
// follow push their entries on `entries_` until the closing token pops the innermost open value,
// moves its entries into a section of exactly their number, and adds the finished entry to the
// value around it. Entries of the outermost level go to `out_`.
class Parser {
 public:
  Parser(VkdTokenStream& stream, VkdSection& out) : stream_(stream), out_(out) {}

  Status statement() { return run(begin_statement()); }
  Status section() { return run(open_section()); }
  Status array() { return run(array_statement()); }
  Status section_array() { return run(open_section_array()); }
  Status scalar_array(VkdTokenKind element);

 private:
  Status run(Status first);
  Status advance_innermost();
  Status advance_section();
  Status advance_section_array();
  VkdSection take_gathered(std::size_t first);
  // Room for the few levels and entries that a front matter or a data item has, made when the first
  // section opens: growing both stacks from empty took four allocations per front matter.
  void reserve_stacks() {
    if (open_.capacity() != 0) return;
    open_.reserve(4);
    entries_.reserve(kFewEntries);
  }
  void close_innermost();
  VkdSection& target() { return open_.empty() ? out_ : entries_; }

  Status begin_statement();
  Status scalar_statement();
  Status array_statement();
  Status open_section();
  Status open_section_array();
  Result<std::string_view> expect_key();
  Result<std::string_view> expect_key_and_opener(VkdTokenKind opener);

  VkdTokenStream& stream_;
  VkdSection& out_;
  std::vector<OpenValue> open_;
  VkdSection entries_;
  ArrayElements elements_;
};

// Advances the innermost open value until the statement that `first` began is complete.
Status Parser::run(Status first) {
  while (first && !open_.empty()) first = advance_innermost();
  if (!first) {
    open_.clear();
    entries_.clear();
    elements_.clear();
  }
  return first;
}

Status Parser::advance_innermost() {
  return open_.back().is_array ? advance_section_array() : advance_section();
}

// A section ends at its closing bar or, without failure, at the end of the tokens.
Status Parser::advance_section() {
  if (stream_.at_end()) {
    close_innermost();
    return {};
  }
  if (stream_.next_is(VkdTokenKind::SectionMarker)) {
    if (auto bar = stream_.consume(VkdTokenKind::SectionMarker); !bar) return bar;
    close_innermost();
    return {};
  }
  return begin_statement();
}

Status Parser::advance_section_array() {
  OpenValue& open = open_.back();
  if (!open.in_element) {
    if (stream_.at_end()) {
      close_innermost();
      return {};
    }
    if (stream_.next_is(VkdTokenKind::CloseBracket)) {
      if (auto close = stream_.consume(VkdTokenKind::CloseBracket); !close) return close;
      close_innermost();
      return {};
    }
    if (auto bar = stream_.consume(VkdTokenKind::SectionMarker); !bar) return bar;
    open.in_element = true;
    open.first = entries_.size();
    return {};
  }
  if (stream_.at_end()) {
    open.sections.push_back(take_gathered(open.first));
    close_innermost();
    return {};
  }
  // `open` is not used after begin_statement, which may push onto open_.
  if (!stream_.next_is(VkdTokenKind::SectionMarker)) return begin_statement();
  // The element's closing bar: a comma must follow unless the array closes right after it.
  const auto after_kind = stream_.kind_at(1);
  if (!after_kind) return stream_.peek(1).take_failure();
  if (auto bar = stream_.consume(VkdTokenKind::SectionMarker); !bar) return bar;
  if (*after_kind != VkdTokenKind::CloseBracket) {
    if (auto comma = stream_.consume(VkdTokenKind::Comma); !comma) return comma;
  }
  open.sections.push_back(take_gathered(open.first));
  open.in_element = false;
  return {};
}

// Moves the entries gathered from `first` on into a section of their own.
VkdSection Parser::take_gathered(std::size_t first) {
  const auto begin = entries_.begin() + static_cast<std::ptrdiff_t>(first);
  VkdSection section(std::make_move_iterator(begin), std::make_move_iterator(entries_.end()));
  entries_.erase(begin, entries_.end());
  return section;
}

void Parser::close_innermost() {
  OpenValue open = std::move(open_.back());
  open_.pop_back();
  VkdValue value;
  if (open.is_array) {
    value.emplace<VkdEntryKind::SectionArray>(std::move(open.sections));
  } else {
    value.emplace<VkdEntryKind::Section>(take_gathered(open.first));
  }
  VkdEntry& entry = target().emplace_back();
  entry.key = std::move(open.key);
  entry.value = std::move(value);
}

// Looks three tokens ahead before consuming anything: key, ">~<" and the value's first token.
Status Parser::begin_statement() {
  const auto first_kind = stream_.kind_at(0);
  if (!first_kind) return stream_.peek(0).take_failure();
  if (*first_kind == VkdTokenKind::UserString) {
    const auto second_kind = stream_.kind_at(1);
    if (!second_kind) return stream_.peek(1).take_failure();
    if (*second_kind == VkdTokenKind::Assign) {
      const auto value_kind = stream_.kind_at(2);
      if (!value_kind) return stream_.peek(2).take_failure();
      if (is_scalar(*value_kind)) return scalar_statement();
      if (*value_kind == VkdTokenKind::OpenBracket) return array_statement();
      if (*value_kind == VkdTokenKind::SectionMarker) return open_section();
      return fail(std::string(kBadValueToken));
    }
  }
  if (*first_kind == VkdTokenKind::UserComment) {
    if (auto comment = stream_.consume(VkdTokenKind::UserComment); !comment) return comment;
    target().emplace_back();
    return {};
  }
  return fail(std::string(kNotAStatement));
}

// Entries are built where they belong; after a failure the whole parse is dropped anyway.
Status Parser::scalar_statement() {
  auto key = expect_key();
  if (!key) return key.take_failure();
  if (auto assign = stream_.consume(VkdTokenKind::Assign); !assign) return assign;
  const auto value_kind = stream_.kind_at(0);
  if (!value_kind) return stream_.peek(0).take_failure();
  const VkdToken* token = stream_.take(*value_kind);
  if (token == nullptr) return stream_.expect(*value_kind).take_failure();
  VkdEntry& entry = target().emplace_back();
  entry.key = std::string(*key);
  return read_scalar(*token, entry.value);
}

Status Parser::array_statement() {
  constexpr VkdTokenKind kOpening[] = {VkdTokenKind::UserString, VkdTokenKind::Assign,
                                       VkdTokenKind::OpenBracket};
  for (std::size_t ahead = 0; ahead < 3; ++ahead) {
    const auto kind = stream_.kind_at(ahead);
    if (!kind) return stream_.peek(ahead).take_failure();
    if (*kind != kOpening[ahead]) return fail(std::string(kNotAnArray));
  }
  const auto first_element = stream_.kind_at(3);
  if (!first_element) return stream_.peek(3).take_failure();
  const VkdTokenKind element = *first_element;
  if (element == VkdTokenKind::SectionMarker) return open_section_array();
  if (!is_scalar(element)) return fail(std::string(kBadArrayStart));
  return scalar_array(element);
}

// Elements are separated by commas; the look-ahead past each element comes before its kind is
// checked, so a last element without a closing bracket fails at the end of the tokens. Each
// element is converted after its comma, so a bad separator is reported before a bad number.
Status Parser::scalar_array(VkdTokenKind element) {
  auto key = expect_key_and_opener(VkdTokenKind::OpenBracket);
  if (!key) return key.take_failure();
  while (!stream_.at_end()) {
    if (stream_.next_is(VkdTokenKind::CloseBracket)) {
      if (auto close = stream_.consume(VkdTokenKind::CloseBracket); !close) return close;
      break;
    }
    const auto after_kind = stream_.kind_at(1);
    if (!after_kind) return stream_.peek(1).take_failure();
    const VkdToken* token = stream_.take(element);
    if (token == nullptr) return stream_.expect(element).take_failure();
    const VkdToken element_token = *token;
    if (*after_kind != VkdTokenKind::CloseBracket) {
      if (auto comma = stream_.consume(VkdTokenKind::Comma); !comma) return comma;
    }
    if (auto added = elements_.add(element, element_token); !added) return added;
  }
  VkdEntry& entry = target().emplace_back();
  entry.key = std::string(*key);
  elements_.take(element, entry.value);
  return {};
}

Status Parser::open_section() {
  auto key = expect_key_and_opener(VkdTokenKind::SectionMarker);
  if (!key) return key.take_failure();
  reserve_stacks();
  open_.push_back(OpenValue{std::string(*key), false, false, {}, entries_.size()});
  return {};
}

Status Parser::open_section_array() {
  auto key = expect_key_and_opener(VkdTokenKind::OpenBracket);
  if (!key) return key.take_failure();
  reserve_stacks();
  open_.push_back(OpenValue{std::string(*key), true, false, {}, entries_.size()});
  return {};
}

// The key's text views the lexed text, not the stream, so it outlives later stream calls.
Result<std::string_view> Parser::expect_key() {
  const VkdToken* key = stream_.take(VkdTokenKind::UserString);
  if (key == nullptr) return stream_.expect(VkdTokenKind::UserString).take_failure();
  if (!key->text) return fail(std::string(kEmptyKey));
  return *key->text;
}

// key ">~<" and the token that opens the value; returns the key's text.
Result<std::string_view> Parser::expect_key_and_opener(VkdTokenKind opener) {
  auto key = expect_key();
  if (!key) return key.take_failure();
  if (auto assign = stream_.consume(VkdTokenKind::Assign); !assign) return assign.take_failure();
  if (auto open = stream_.consume(opener); !open) return open.take_failure();
  return key;
}

// Runs one rule that yields exactly one entry.
Result<VkdEntry> one_entry(VkdTokenStream& stream, Status (Parser::*rule)()) {
  VkdSection out;
  Parser parser(stream, out);
  if (auto status = (parser.*rule)(); !status) return status.take_failure();
  return std::move(out.front());
}

Result<VkdEntry> one_array(VkdTokenStream& stream, VkdTokenKind element) {
  VkdSection out;
  if (auto status = Parser(stream, out).scalar_array(element); !status) {
    return status.take_failure();
  }
  return std::move(out.front());
}

}  // namespace

Result<VkdDocument> parse_document(VkdTokenStream& stream) {
  VkdDocument document;
  document.reserve(kFewEntries);
  Parser parser(stream, document);
  while (!stream.at_end()) {
    if (auto status = parser.statement(); !status) return status.take_failure();
  }
  return document;
}

Result<VkdEntry> parse_statement(VkdTokenStream& stream) {
  return one_entry(stream, &Parser::statement);
}
Result<VkdEntry> parse_section(VkdTokenStream& stream) {
  return one_entry(stream, &Parser::section);
}
Result<VkdEntry> parse_array(VkdTokenStream& stream) { return one_entry(stream, &Parser::array); }
Result<VkdEntry> parse_section_array(VkdTokenStream& stream) {
  return one_entry(stream, &Parser::section_array);
}

Result<VkdEntry> parse_boolean_array(VkdTokenStream& stream) {
  return one_array(stream, VkdTokenKind::Boolean);
}
Result<VkdEntry> parse_integer_array(VkdTokenStream& stream) {
  return one_array(stream, VkdTokenKind::Integer);
}
Result<VkdEntry> parse_string_array(VkdTokenStream& stream) {
  return one_array(stream, VkdTokenKind::UserString);
}
Result<VkdEntry> parse_float_array(VkdTokenStream& stream) {
  return one_array(stream, VkdTokenKind::FloatingPoint);
}

}  // namespace vkd
