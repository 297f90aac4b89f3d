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
  ArgumentParser(const std::vector<ArgToken>& tokens, const std::vector<ArgumentSpec>& specs)
      : tokens_(tokens), specs_(specs) {}

  Result<std::vector<ParsedArgument>> parse_arguments() {
    while (peek() != nullptr) {
      Status matched = parse_argument();
      if (!matched) return matched.take_failure();
    }
    return std::move(results_);
  }

 private:
  Status parse_argument() {
    const ArgToken& token = advance();
    Result<std::string> name = candidate_name(token);
    if (!name) return name.take_failure();
    const ArgumentSpec* spec = find_spec(specs_, *name);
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
      return fail(fill("Expected data for argument \"{}\"!", {owner.text}));
    }
    return advance().text;
  }

  const ArgToken* peek() const { return index_ < tokens_.size() ? &tokens_[index_] : nullptr; }
  const ArgToken& advance() { return tokens_[index_++]; }

  const std::vector<ArgToken>& tokens_;
  const std::vector<ArgumentSpec>& specs_;
  std::size_t index_ = 0;
  std::vector<ParsedArgument> results_;
};

}  // namespace

Result<std::vector<ParsedArgument>> match_arguments(const std::vector<ArgToken>& tokens,
                                                    const std::vector<ArgumentSpec>& specs) {
  return ArgumentParser(tokens, specs).parse_arguments();
}

ArgumentStore::ArgumentStore(std::string program_name, std::string program_version)
    : program_name_(std::move(program_name)), program_version_(std::move(program_version)) {}

Status ArgumentStore::add_argument(std::string name, bool takes_data, std::string description) {
  if (get_argument(name)) return fail(fill("The argument \"{}\" has already been set.", {name}));
  arguments_.push_back({std::move(name), std::move(description), takes_data});
  return {};
}

Result<ArgumentSpec> ArgumentStore::get_argument(std::string_view name) const {
  if (arguments_.empty()) return fail("No arguments set.");
  const ArgumentSpec* spec = find_spec(arguments_, name);
  if (spec == nullptr) return fail(fill("The argument \"{}\" was not set.", {name}));
  return *spec;
}

Status ArgumentStore::parse(const std::vector<std::string>& arguments) {
  if (!parsed_.empty()) return fail("Arguments already parsed.");
  const std::vector<ArgToken> tokens = lex_arguments(arguments);
  Result<std::vector<ParsedArgument>> results = match_arguments(tokens, arguments_);
  if (!results) return results.take_failure();
  parsed_ = std::move(*results);
  return {};
}

Result<ParsedArgument> ArgumentStore::get_parsed(std::string_view name) const {
  if (parsed_.empty()) return fail("Arguments not parsed yet.");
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
  if (!argument->data) return fail("Data could not be retrieved.");
  return std::move(*argument->data);
}

Result<std::string> ArgumentStore::help_text() const { return usage_text(arguments_); }

std::string ArgumentStore::version_text() const { return tovi::version_text(program_name_, program_version_); }

}  // namespace tovi
