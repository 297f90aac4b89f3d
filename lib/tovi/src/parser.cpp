/*
 * Matches command-line arguments against the declared ones and answers queries on the outcome.
 * ArgumentStore holds the declarations and, after a successful parse, the results; its syntax
 * picks one of two matchers. One walks a flat token list and pairs names with data words, the
 * other walks the raw arguments, lexes them one at a time and sorts them into options and
 * operands. Both return their results only when the whole input matched, so a failed parse leaves
 * the store as it was. Declarations must be added before parse, which matches against those
 * present at that moment.
 */
#include "parser.h"

#include <cstddef>
#include <utility>

#include "tarnel/text.h"
#include "usage.h"

namespace tovi {
namespace {

using tarnel::fail;
using tarnel::fill;
using tarnel::Result;
using tarnel::Status;

// Compares names exactly, case included. The pointer leads into the given vector, so it must not
// be kept across a change to that vector.
const ArgumentSpec* find_spec(const std::vector<ArgumentSpec>& specs, std::string_view name) {
  for (const ArgumentSpec& spec : specs) {
    if (spec.name == name) return &spec;
  }
  return nullptr;
}

/// A cursor over the token list; one function per rule of the tiny grammar
///   arguments := argument*     argument := name data?
class ArgumentParser {
 public:
  // Both lists are held by reference and must outlive the parser.
  ArgumentParser(const std::vector<ArgToken>& tokens, const std::vector<ArgumentSpec>& specs)
      : tokens_(tokens), specs_(specs) {}

  Result<std::vector<ParsedArgument>> parse_arguments() {
    while (peek() != nullptr) {
      Status matched = parse_argument();
      if (!matched) return matched.take_failure();
    }
    // Moves the results out of the member, so a parser object serves a single run.
    return std::move(results_);
  }

 private:
  Status parse_argument() {
    const ArgToken& token = advance();
    Result<std::string> name = candidate_name(token);
    if (!name) return name.take_failure();
    const ArgumentSpec* spec = find_spec(specs_, *name);
    // The message shows the token's text as lexed: "--nope" is reported as "nope". A letter never
    // fails here, since resolve_letter returns declared names only.
    if (spec == nullptr) return fail(fill("Unrecognized argument: \"{}\"", {token.text}));
    if (!spec->takes_data) {
      results_.push_back({std::move(*name), std::nullopt});
      return {};
    }
    Result<std::string> data = expect_data(token);
    if (!data) return data.take_failure();
    results_.push_back({std::move(*name), std::move(*data)});
    return {};
  }

  Result<std::string> candidate_name(const ArgToken& token) const {
    if (token.kind == ArgTokenKind::Short) return resolve_letter(token.text);
    return token.text;
  }

  /// A letter stands for the one declared name that starts with it; with two such names it
  /// stands for neither.
  Result<std::string> resolve_letter(const std::string& letter) const {
    // Counting goes on after the first hit so that a shared letter is noticed: with "test" and
    // "tidy" declared, "-t" reaches two matches and fails just as zero matches would.
    const ArgumentSpec* match = nullptr;
    std::size_t matches = 0;
    for (const ArgumentSpec& spec : specs_) {
      if (first_character(spec.name) == letter) {
        match = &spec;
        ++matches;
      }
    }
    if (matches != 1) return fail(fill("Could not find argument for letter \"{}\"!", {letter}));
    return match->name;
  }

  /// Data is a plain word that is not itself a declared name, so a data word never starts with "-".
  Result<std::string> expect_data(const ArgToken& owner) {
    const ArgToken* next = peek();
    if (next == nullptr) return fail("Unexpected end of token stream.");
    if (next->kind != ArgTokenKind::Value || find_spec(specs_, next->text) != nullptr) {
      // Names the owner as it was typed, not as it was resolved: "-b --site" reports "b", not
      // "build".
      return fail(fill("Expected data for argument \"{}\"!", {owner.text}));
    }
    return advance().text;
  }

  const ArgToken* peek() const { return index_ < tokens_.size() ? &tokens_[index_] : nullptr; }
  // Does no bounds check; callers must have seen a non-null peek() first.
  const ArgToken& advance() { return tokens_[index_++]; }

  const std::vector<ArgToken>& tokens_;
  const std::vector<ArgumentSpec>& specs_;
  std::size_t index_ = 0;
  std::vector<ParsedArgument> results_;
};

// An empty letter in a declaration means the option has none, so such entries are skipped and
// cannot match.
const ArgumentSpec* find_letter(const std::vector<ArgumentSpec>& specs, std::string_view letter) {
  for (const ArgumentSpec& spec : specs) {
    if (!spec.letter.empty() && spec.letter == letter) return &spec;
  }
  return nullptr;
}

/// Syntax::Options, argument by argument; each one lexed as Syntax::Words lexes it.
class OptionParser {
 public:
  OptionParser(const std::vector<std::string>& arguments, const std::vector<ArgumentSpec>& specs)
      : arguments_(arguments), specs_(specs) {}

  Result<MatchedOptions> parse_options() {
    while (index_ < arguments_.size()) {
      Status matched = parse_argument();
      if (!matched) return matched.take_failure();
    }
    return std::move(matched_);
  }

 private:
  Status parse_argument() {
    // The index moves on at once, so from here on it points at the argument that may serve as
    // data.
    const std::string& argument = arguments_[index_++];
    const std::vector<ArgToken> tokens = lex_arguments({argument});
    // A lone "-" lexes to no tokens, so emptiness has to be tested before front() is read.
    if (tokens.empty() || tokens.front().kind == ArgTokenKind::Value) {  // a word, or "-" alone
      matched_.operands.push_back(argument);
      return {};
    }
    // Everything after the first "--" becomes an operand unread, even a further "--": "a -- --"
    // gives the operands "a" and "--".
    if (tokens.front().kind == ArgTokenKind::Long && tokens.front().text.empty()) {  // "--"
      while (index_ < arguments_.size()) matched_.operands.push_back(arguments_[index_++]);
      return {};
    }
    const ArgumentSpec* spec = nullptr;
    std::string_view named = argument;  // the option as given, without "=DATA"
    std::optional<std::string> data;
    if (tokens.front().kind == ArgTokenKind::Long) {
      const std::string& text = tokens.front().text;
      const std::size_t equals = text.find('=');
      // The first '=' splits name from data, so data may itself contain '='. Without one, equals
      // is npos and substr takes the whole text.
      spec = find_spec(specs_, std::string_view(text).substr(0, equals));
      if (equals != std::string::npos) {
        // Cuts "=DATA" off but keeps the dashes: "--port=80" has 9 characters, its token "port=80"
        // has 7 with the '=' at 4, and 9 - (7 - 4) = 6 leaves "--port".
        named = std::string_view(argument).substr(0, argument.size() - (text.size() - equals));
        data = text.substr(equals + 1);
      }
    } else if (tokens.size() == 1) {  // one letter; a group of them is no option
      // Looks at the declared letter, unlike the word syntax, which derives letters from the
      // names.
      spec = find_letter(specs_, tokens.front().text);
    }
    if (spec == nullptr) return fail(fill("unknown option {}", {argument}));
    if (!spec->takes_data) {
      // Tests for presence, not content, so "--help=" is refused although its data is empty.
      if (data) return fail(fill("the option {} takes no value", {named}));
      matched_.options.push_back({spec->name, std::nullopt});
      return {};
    }
    if (!data) {
      if (index_ >= arguments_.size()) return fail(fill("the option {} needs a value", {named}));
      // The next argument is taken whatever it looks like: "-p -1" stores "-1", and "--port
      // --check" stores "--check".
      data = arguments_[index_++];
    }
    // Stored under the declared name, so "-p" and "--port" are found by the same query.
    matched_.options.push_back({spec->name, std::move(data)});
    return {};
  }

  const std::vector<std::string>& arguments_;
  const std::vector<ArgumentSpec>& specs_;
  std::size_t index_ = 0;
  MatchedOptions matched_;
};

}  // namespace

Result<MatchedOptions> match_options(const std::vector<std::string>& arguments, const std::vector<ArgumentSpec>& specs) {
  return OptionParser(arguments, specs).parse_options();
}

Result<std::vector<ParsedArgument>> match_arguments(const std::vector<ArgToken>& tokens,
                                                    const std::vector<ArgumentSpec>& specs) {
  return ArgumentParser(tokens, specs).parse_arguments();
}

ArgumentStore::ArgumentStore(std::string program_name, std::string program_version, Syntax syntax)
    : program_name_(std::move(program_name)), program_version_(std::move(program_version)), syntax_(syntax) {}

Status ArgumentStore::add_argument(std::string name, bool takes_data, std::string description) {
  // get_argument fails both when nothing is declared and when the name is unknown; either way the
  // name is free.
  if (get_argument(name)) return fail(fill("The argument \"{}\" has already been set.", {name}));
  arguments_.push_back({std::move(name), std::move(description), takes_data});
  return {};
}

Status ArgumentStore::add_option(std::string name, std::string letter, bool takes_data, std::string description) {
  // Checked before anything is added, so a refused letter leaves no half-made declaration behind.
  if (!letter.empty() && find_letter(arguments_, letter) != nullptr) {
    return fail(fill("The letter \"{}\" has already been set.", {letter}));
  }
  Status added = add_argument(std::move(name), takes_data, std::move(description));
  // After a successful add, back() is the new declaration; after a failed one it would be someone
  // else's.
  if (added) arguments_.back().letter = std::move(letter);
  return added;
}

Result<ArgumentSpec> ArgumentStore::get_argument(std::string_view name) const {
  if (arguments_.empty()) return fail("No arguments set.");
  const ArgumentSpec* spec = find_spec(arguments_, name);
  if (spec == nullptr) return fail(fill("The argument \"{}\" was not set.", {name}));
  return *spec;
}

Status ArgumentStore::parse(const std::vector<std::string>& arguments) {
  // Kept results or operands block a second run. A run that failed or matched nothing leaves both
  // lists empty and may be repeated.
  if (!parsed_.empty() || !operands_.empty()) return fail("Arguments already parsed.");
  if (syntax_ == Syntax::Options) {
    Result<MatchedOptions> matched = match_options(arguments, arguments_);
    if (!matched) return matched.take_failure();
    parsed_ = std::move(matched->options);
    operands_ = std::move(matched->operands);
    return {};
  }
  const std::vector<ArgToken> tokens = lex_arguments(arguments);
  Result<std::vector<ParsedArgument>> results = match_arguments(tokens, arguments_);
  if (!results) return results.take_failure();
  parsed_ = std::move(*results);
  return {};
}

Result<ParsedArgument> ArgumentStore::get_parsed(std::string_view name) const {
  if (parsed_.empty()) return fail("Arguments not parsed yet.");
  // The first result wins when an argument was given more than once; get_all_data reaches the
  // later ones.
  for (const ParsedArgument& argument : parsed_) {
    if (argument.name == name) return argument;
  }
  return fail(fill("The argument \"{}\" was not parsed.", {name}));
}

bool ArgumentStore::is_set(std::string_view name) const {
  for (const ParsedArgument& argument : parsed_) {
    if (argument.name == name) return true;
  }
  return false;
}

Result<std::string> ArgumentStore::get_data(std::string_view name) const {
  // Checks the declarations, not the results: with nothing declared nothing can have been parsed.
  if (arguments_.empty()) return fail("Arguments not parsed yet.");
  Result<ParsedArgument> argument = get_parsed(name);
  if (!argument) return argument.take_failure();
  // An empty string counts as data; this fails only for a result that carries none.
  if (!argument->data) return fail("Data could not be retrieved.");
  // argument is a copy made by get_parsed, so moving from it leaves the stored result intact.
  return std::move(*argument->data);
}

// Keeps the order of the command line and skips results without data. An unknown name gives an
// empty list, not a failure.
std::vector<std::string> ArgumentStore::get_all_data(std::string_view name) const {
  std::vector<std::string> data;
  for (const ParsedArgument& argument : parsed_) {
    if (argument.name == name && argument.data) data.push_back(*argument.data);
  }
  return data;
}

Result<std::string> ArgumentStore::help_text() const { return usage_text(arguments_); }

// The qualification is needed: a bare version_text would find this member, which takes no
// parameters.
std::string ArgumentStore::version_text() const { return tovi::version_text(program_name_, program_version_); }

}  // namespace tovi
