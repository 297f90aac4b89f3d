/*
 * Parses tokens into entries, looking ahead to choose a rule and then consuming tokens through
 * expect. parse_document runs one Parser until the stream ends, while the other entry points run a
 * single rule on a Parser of their own. A rule gives back a finished entry or nullopt, and finish
 * keeps stepping the innermost value on open_ until none is left. Keys and string values are moved
 * out of the tokens, and the first failure ends the parse.
 */
#include "parser.h"

#include <optional>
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

bool is_scalar(VkdTokenKind kind) {
  return kind == VkdTokenKind::Boolean || kind == VkdTokenKind::Integer ||
         kind == VkdTokenKind::UserString || kind == VkdTokenKind::FloatingPoint;
}

// A token without text fails with `missing`, which the caller picks for the token's role: a key, a
// value or an array element.
Result<std::string> take_text(VkdToken&& token, std::string_view missing) {
  if (!token.text) return fail(std::string(missing));
  return std::move(*token.text);
}

// The value of a scalar token: the kind of the token chooses the kind of the value.
Result<VkdValue> scalar_value(VkdToken&& token, std::string_view missing) {
  // Copied out first, because the token is given away on the next line and the switch still needs
  // its kind.
  const VkdTokenKind kind = token.kind;
  auto text = take_text(std::move(token), missing);
  if (!text) return text.take_failure();
  switch (kind) {
    case VkdTokenKind::Boolean: {
      auto value = parse_boolean(*text);
      if (!value) return value.take_failure();
      return VkdValue::make<VkdEntryKind::Bool>(*value);
    }
    case VkdTokenKind::Integer: {
      auto value = parse_unsigned(*text);
      if (!value) return value.take_failure();
      return VkdValue::make<VkdEntryKind::Int>(*value);
    }
    case VkdTokenKind::FloatingPoint: {
      auto value = parse_float(*text);
      if (!value) return value.take_failure();
      return VkdValue::make<VkdEntryKind::Float>(*value);
    }
    default:
      // UserString lands here, and its text is kept without conversion.
      return VkdValue::make<VkdEntryKind::Str>(std::move(*text));
  }
}

// The empty array whose elements are written as tokens of `element`.
VkdValue empty_array(VkdTokenKind element) {
  // These pairs must agree with scalar_value and append_element: an Integer token makes an Int,
  // and append_element pushes an Int only onto an IntArray.
  switch (element) {
    case VkdTokenKind::Boolean:
      return VkdValue::make<VkdEntryKind::BoolArray>();
    case VkdTokenKind::Integer:
      return VkdValue::make<VkdEntryKind::IntArray>();
    case VkdTokenKind::FloatingPoint:
      return VkdValue::make<VkdEntryKind::FloatArray>();
    default:
      return VkdValue::make<VkdEntryKind::StrArray>();
  }
}

// The array's kind picks the push, and the element is then read as the matching kind without a
// check. scalar_array keeps the two in step by expecting only tokens of the kind it gave to
// empty_array.
Status append_element(VkdValue& array, VkdToken&& token) {
  auto element = scalar_value(std::move(token), kEmptyElement);
  if (!element) return element.take_failure();
  switch (array.kind()) {
    case VkdEntryKind::BoolArray:
      array.as<VkdEntryKind::BoolArray>().push_back(element->as<VkdEntryKind::Bool>());
      break;
    case VkdEntryKind::IntArray:
      array.as<VkdEntryKind::IntArray>().push_back(element->as<VkdEntryKind::Int>());
      break;
    case VkdEntryKind::FloatArray:
      array.as<VkdEntryKind::FloatArray>().push_back(element->as<VkdEntryKind::Float>());
      break;
    default:
      array.as<VkdEntryKind::StrArray>().push_back(std::move(element->as<VkdEntryKind::Str>()));
      break;
  }
  return {};
}

// A section value whose closing bar has not come yet.
struct OpenSection {
  std::string key;
  VkdSection entries;
};

// A section array whose closing bracket has not come yet, with the element being gathered.
struct OpenSectionArray {
  std::string key;
  std::vector<VkdSection> sections;
  // Entries gathered since the element's opening bar; they move into `sections` when the element
  // closes.
  VkdSection element;
  // Tells an opening bar from a closing one, since both are the same token.
  bool in_element = false;
};

using OpenValue = std::variant<OpenSection, OpenSectionArray>;

// Statements nest through sections. Instead of recursing, a statement that opens a section pushes
// it on `open_`, and the statements that follow fill the innermost open value until its closing
// token pops it and hands the finished entry to the value around it.
class Parser {
 public:
  // Only a reference is kept, so the stream must outlive the parser.
  explicit Parser(VkdTokenStream& stream) : stream_(stream) {}

  Result<VkdEntry> statement() { return finish(begin_statement()); }
  Result<VkdEntry> section() { return finish(open_section()); }
  Result<VkdEntry> array() { return finish(array_statement()); }
  Result<VkdEntry> section_array() { return finish(open_section_array()); }
  // Needs no finish: scalar elements cannot nest, so it never touches open_.
  Result<VkdEntry> scalar_array(VkdTokenKind element);

 private:
  // A step either finishes an entry or only opens or moves inside an open value (nullopt).
  using Step = Result<std::optional<VkdEntry>>;
  static Step finished(VkdEntry entry) { return std::optional<VkdEntry>(std::move(entry)); }
  static Step unfinished() { return std::optional<VkdEntry>(); }

  Result<VkdEntry> finish(Step first);
  Step advance_innermost();
  Step advance_section();
  Step advance_section_array(OpenSectionArray& open);
  VkdEntry close_innermost();
  void add_to_innermost(VkdEntry entry);

  Step begin_statement();
  Step scalar_statement();
  Step array_statement();
  Step open_section();
  Step open_section_array();
  Result<std::string> expect_key_and_opener(VkdTokenKind opener);

  VkdTokenStream& stream_;
  // The innermost value is last. It is empty again whenever finish returns, which lets one Parser
  // read many statements.
  std::vector<OpenValue> open_;
};

// Runs steps until the statement that `first` began has no open value left.
Result<VkdEntry> Parser::finish(Step first) {
  if (!first) return first.take_failure();
  std::optional<VkdEntry> done = std::move(*first);
  while (true) {
    // For a section `a` holding one scalar `b`, `first` pushes `a` and gives nullopt. The next
    // step finishes `b`, which is added to `a`; the step after that meets the closing bar and
    // finishes `a`, and with open_ now empty `a` is returned.
    if (done) {
      if (open_.empty()) return std::move(*done);
      add_to_innermost(std::move(*done));
    }
    auto step = advance_innermost();
    if (!step) {
      // Drops the half-gathered values, so that a later statement on this Parser would not be
      // added to them.
      open_.clear();
      return step.take_failure();
    }
    done = std::move(*step);
  }
}

Parser::Step Parser::advance_innermost() {
  if (std::holds_alternative<OpenSection>(open_.back())) return advance_section();
  return advance_section_array(std::get<OpenSectionArray>(open_.back()));
}

// A section ends at its closing bar or, without failure, at the end of the tokens.
Parser::Step Parser::advance_section() {
  // The end of the tokens closes one level per step. finish comes back here for each section
  // around it, so two nested sections that both lack their bar are closed by two steps.
  if (stream_.at_end()) return finished(close_innermost());
  // No statement begins with a bar, so one found here can only close this section.
  if (stream_.next_is(VkdTokenKind::SectionMarker)) {
    if (auto bar = stream_.expect(VkdTokenKind::SectionMarker); !bar) return bar.take_failure();
    return finished(close_innermost());
  }
  return begin_statement();
}

Parser::Step Parser::advance_section_array(OpenSectionArray& open) {
  if (!open.in_element) {
    if (stream_.at_end()) return finished(close_innermost());
    // Reached after an element with or without a trailing comma, since the comma is consumed along
    // with the element before it. An array begun through section_array may also close here with no
    // elements.
    if (stream_.next_is(VkdTokenKind::CloseBracket)) {
      if (auto close = stream_.expect(VkdTokenKind::CloseBracket); !close) {
        return close.take_failure();
      }
      return finished(close_innermost());
    }
    if (auto bar = stream_.expect(VkdTokenKind::SectionMarker); !bar) return bar.take_failure();
    open.in_element = true;
    return unfinished();
  }
  // `open` is not touched after begin_statement, which may push onto open_.
  if (stream_.at_end()) {
    // An element cut off by the end of the tokens is kept with the entries it has. It must be
    // pushed before close_innermost, which takes only `sections` and would drop it.
    open.sections.push_back(std::move(open.element));
    return finished(close_innermost());
  }
  if (!stream_.next_is(VkdTokenKind::SectionMarker)) return begin_statement();
  // The element's closing bar: a comma must follow unless the array closes right after it.
  auto after = stream_.peek(1);
  // Fails when the bar is the last token, so a text may stop inside an element but not right after
  // its closing bar.
  if (!after) return after.take_failure();
  // The kind is copied before the bar is consumed, so the peeked token is not used once the stream
  // has moved on.
  const VkdTokenKind after_kind = (*after)->kind;
  if (auto bar = stream_.expect(VkdTokenKind::SectionMarker); !bar) return bar.take_failure();
  if (after_kind != VkdTokenKind::CloseBracket) {
    if (auto comma = stream_.expect(VkdTokenKind::Comma); !comma) return comma.take_failure();
  }
  open.sections.push_back(std::move(open.element));
  // The next element starts from a fresh section rather than from whatever the move left behind.
  open.element = VkdSection();
  open.in_element = false;
  return unfinished();
}

// Needs a non-empty open_. The value is popped before its entry is returned, so that open_.back()
// is the parent by the time finish calls add_to_innermost.
VkdEntry Parser::close_innermost() {
  OpenValue open = std::move(open_.back());
  open_.pop_back();
  if (auto* section = std::get_if<OpenSection>(&open)) {
    return VkdEntry{std::move(section->key),
                    VkdValue::make<VkdEntryKind::Section>(std::move(section->entries))};
  }
  auto& array = std::get<OpenSectionArray>(open);
  return VkdEntry{std::move(array.key),
                  VkdValue::make<VkdEntryKind::SectionArray>(std::move(array.sections))};
}

// Statements only begin inside a section or inside an element of a section array.
void Parser::add_to_innermost(VkdEntry entry) {
  if (auto* section = std::get_if<OpenSection>(&open_.back())) {
    section->entries.push_back(std::move(entry));
  } else {
    // The entry joins the element being gathered; it reaches `sections` only when that element
    // closes.
    std::get<OpenSectionArray>(open_.back()).element.push_back(std::move(entry));
  }
}

// Looks three tokens ahead before consuming anything: key, ">~<" and the value's first token.
Parser::Step Parser::begin_statement() {
  auto first = stream_.peek(0);
  if (!first) return first.take_failure();
  if ((*first)->kind == VkdTokenKind::UserString) {
    auto second = stream_.peek(1);
    // A string that is the last token fails here with the stream's own message, not with
    // kNotAStatement.
    if (!second) return second.take_failure();
    if ((*second)->kind == VkdTokenKind::Assign) {
      auto third = stream_.peek(2);
      if (!third) return third.take_failure();
      const VkdTokenKind value_kind = (*third)->kind;
      if (is_scalar(value_kind)) return scalar_statement();
      if (value_kind == VkdTokenKind::OpenBracket) return array_statement();
      if (value_kind == VkdTokenKind::SectionMarker) return open_section();
      return fail(std::string(kBadValueToken));
    }
  }
  if ((*first)->kind == VkdTokenKind::UserComment) {
    if (auto comment = stream_.expect(VkdTokenKind::UserComment); !comment) {
      return comment.take_failure();
    }
    // A comment keeps its place among the entries as a default entry, but its text is dropped.
    return finished(VkdEntry{});
  }
  return fail(std::string(kNotAStatement));
}

Parser::Step Parser::scalar_statement() {
  auto key = stream_.expect(VkdTokenKind::UserString);
  if (!key) return key.take_failure();
  auto key_text = take_text(std::move(*key), kEmptyKey);
  if (!key_text) return key_text.take_failure();
  if (auto assign = stream_.expect(VkdTokenKind::Assign); !assign) return assign.take_failure();
  auto next = stream_.peek(0);
  if (!next) return next.take_failure();
  // Expecting the kind just peeked accepts whatever token is there, so the caller must already
  // have checked it with is_scalar, as begin_statement does.
  auto token = stream_.expect((*next)->kind);
  if (!token) return token.take_failure();
  auto value = scalar_value(std::move(*token), kEmptyValue);
  if (!value) return value.take_failure();
  return finished(VkdEntry{std::move(*key_text), std::move(*value)});
}

// Checks the key, the assignment and the bracket by look-ahead alone, because the rule chosen
// afterwards consumes those three tokens itself.
Parser::Step Parser::array_statement() {
  constexpr VkdTokenKind kOpening[] = {VkdTokenKind::UserString, VkdTokenKind::Assign,
                                       VkdTokenKind::OpenBracket};
  for (std::size_t ahead = 0; ahead < 3; ++ahead) {
    auto token = stream_.peek(ahead);
    if (!token) return token.take_failure();
    if ((*token)->kind != kOpening[ahead]) return fail(std::string(kNotAnArray));
  }
  // The fourth token settles the kind of the whole array: an Integer leads to scalar_array for
  // integers, a bar to open_section_array.
  auto first_element = stream_.peek(3);
  if (!first_element) return first_element.take_failure();
  const VkdTokenKind element = (*first_element)->kind;
  if (element == VkdTokenKind::SectionMarker) return open_section_array();
  // An array with nothing between its brackets fails here, as no element shows its kind.
  // scalar_array accepts one when called directly, because its caller names the kind.
  if (!is_scalar(element)) return fail(std::string(kBadArrayStart));
  auto entry = scalar_array(element);
  if (!entry) return entry.take_failure();
  return finished(std::move(*entry));
}

// Elements are separated by commas; the look-ahead past each element comes before its kind is
// checked, so a last element without a closing bracket fails at the end of the tokens.
Result<VkdEntry> Parser::scalar_array(VkdTokenKind element) {
  auto key = expect_key_and_opener(VkdTokenKind::OpenBracket);
  if (!key) return key.take_failure();
  VkdValue array = empty_array(element);
  // Running out of tokens right after the opening bracket or a comma also ends the loop, and the
  // array is returned with the elements it has.
  while (!stream_.at_end()) {
    if (stream_.next_is(VkdTokenKind::CloseBracket)) {
      if (auto close = stream_.expect(VkdTokenKind::CloseBracket); !close) {
        return close.take_failure();
      }
      break;
    }
    auto after = stream_.peek(1);
    if (!after) return after.take_failure();
    const VkdTokenKind after_kind = (*after)->kind;
    // Every element must have the first one's kind: in `[1, true]` the second pass expects an
    // Integer, meets a Boolean and fails.
    auto token = stream_.expect(element);
    if (!token) return token.take_failure();
    if (after_kind != VkdTokenKind::CloseBracket) {
      if (auto comma = stream_.expect(VkdTokenKind::Comma); !comma) return comma.take_failure();
    }
    // The text is converted after the comma check, so a missing comma is reported before a
    // malformed element.
    if (auto status = append_element(array, std::move(*token)); !status) {
      return status.take_failure();
    }
  }
  return VkdEntry{std::move(*key), std::move(array)};
}

Parser::Step Parser::open_section() {
  auto key = expect_key_and_opener(VkdTokenKind::SectionMarker);
  if (!key) return key.take_failure();
  // Pushed only once the key and the opening bar have been read, so a failure above leaves open_
  // unchanged.
  open_.emplace_back(OpenSection{std::move(*key), {}});
  return unfinished();
}

Parser::Step Parser::open_section_array() {
  auto key = expect_key_and_opener(VkdTokenKind::OpenBracket);
  if (!key) return key.take_failure();
  // in_element starts false, so the first bar, which array_statement only peeked at, is still in
  // the stream and opens the first element.
  open_.emplace_back(OpenSectionArray{std::move(*key), {}, {}, false});
  return unfinished();
}

// key ">~<" and the token that opens the value; returns the key's text.
Result<std::string> Parser::expect_key_and_opener(VkdTokenKind opener) {
  auto key = stream_.expect(VkdTokenKind::UserString);
  if (!key) return key.take_failure();
  auto key_text = take_text(std::move(*key), kEmptyKey);
  if (!key_text) return key_text.take_failure();
  if (auto assign = stream_.expect(VkdTokenKind::Assign); !assign) return assign.take_failure();
  if (auto open = stream_.expect(opener); !open) return open.take_failure();
  return key_text;
}

}  // namespace

Result<VkdDocument> parse_document(VkdTokenStream& stream) {
  VkdDocument document;
  Parser parser(stream);
  while (!stream.at_end()) {
    // A failure discards the entries read so far, and a stream already at its end gives an empty
    // document.
    auto entry = parser.statement();
    if (!entry) return entry.take_failure();
    document.push_back(std::move(*entry));
  }
  return document;
}

// The Parser lasts for this one call, and tokens after the entry stay in the stream for the
// caller.
Result<VkdEntry> parse_statement(VkdTokenStream& stream) { return Parser(stream).statement(); }
Result<VkdEntry> parse_section(VkdTokenStream& stream) { return Parser(stream).section(); }
Result<VkdEntry> parse_array(VkdTokenStream& stream) { return Parser(stream).array(); }
Result<VkdEntry> parse_section_array(VkdTokenStream& stream) {
  return Parser(stream).section_array();
}

// The kind comes from the function called, not from the first element, so an empty array still
// gets the right type and an element of another kind fails.
Result<VkdEntry> parse_boolean_array(VkdTokenStream& stream) {
  return Parser(stream).scalar_array(VkdTokenKind::Boolean);
}
Result<VkdEntry> parse_integer_array(VkdTokenStream& stream) {
  return Parser(stream).scalar_array(VkdTokenKind::Integer);
}
Result<VkdEntry> parse_string_array(VkdTokenStream& stream) {
  return Parser(stream).scalar_array(VkdTokenKind::UserString);
}
Result<VkdEntry> parse_float_array(VkdTokenStream& stream) {
  return Parser(stream).scalar_array(VkdTokenKind::FloatingPoint);
}

}  // namespace vkd
