#pragma once
// Tovi, the argument library: a program declares its arguments, hands over the process arguments
// once, and then asks which arguments were given and with which data. Every failure is a message text.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnel/result.h"

namespace tovi {

/// How a program's arguments are written.
enum class Syntax {
  /// Names as plain words, as "--name" or as the name's first letter ("-b", several in one "-vh"); data
  /// follows as a plain word that is no declared name.
  Words,
  /// Options only with dashes: "--name", "--name=DATA", or the option's declared letter alone ("-p").
  /// An option's data is the next argument, whatever it is. Every other argument is an operand, and so
  /// is every argument after "--". A failure names the argument as given: "unknown option -x", "the
  /// option --port needs a value", "the option --check takes no value".
  Options,
};

/// One declared argument. With Syntax::Words its name's first character is its one-letter form; with
/// Syntax::Options, `letter` (none when empty).
struct ArgumentSpec {
  std::string name;
  std::string description;
  bool takes_data = false;
  std::string letter{};

  bool operator==(const ArgumentSpec&) const = default;
};

/// One argument matched on the command line, under its full declared name.
struct ParsedArgument {
  std::string name;
  std::optional<std::string> data;  // present exactly when the argument takes data

  bool operator==(const ParsedArgument&) const = default;
};

/// The library's one state object: declarations, then the results of a single successful parse.
/// Every query returns a copy; nothing hands out references into the store.
class ArgumentStore {
 public:
  ArgumentStore(std::string program_name, std::string program_version, Syntax syntax = Syntax::Words);

  /// Declares an argument; fails when the name is already declared.
  tarnel::Status add_argument(std::string name, bool takes_data, std::string description);
  /// Declares an option of Syntax::Options with its letter ("" for none); fails when the name or the
  /// letter is already declared.
  tarnel::Status add_option(std::string name, std::string letter, bool takes_data, std::string description);
  /// The declaration with this name.
  tarnel::Result<ArgumentSpec> get_argument(std::string_view name) const;

  /// Lexes and matches the process arguments (program name excluded). Only a parse that yields at
  /// least one result (or, with Syntax::Options, operand) is kept; after that every further parse fails.
  tarnel::Status parse(const std::vector<std::string>& arguments);
  /// The first result with this name.
  tarnel::Result<ParsedArgument> get_parsed(std::string_view name) const;
  /// True when get_parsed would succeed.
  bool is_set(std::string_view name) const;
  /// The data of the first result with this name.
  tarnel::Result<std::string> get_data(std::string_view name) const;
  /// The data of every result with this name, in the order given (Syntax::Options: an option given
  /// again adds to the list, or overrides what the program reads as its last).
  std::vector<std::string> get_all_data(std::string_view name) const;
  /// The operands, in the order given (Syntax::Options).
  const std::vector<std::string>& operands() const { return operands_; }

  /// The usage text: one line per declaration, longest entry first, descriptions in one column.
  tarnel::Result<std::string> help_text() const;
  /// "NAME v.VERSION".
  std::string version_text() const;

  const std::string& program_name() const { return program_name_; }
  const std::string& program_version() const { return program_version_; }
  const std::vector<ArgumentSpec>& arguments() const { return arguments_; }
  const std::vector<ParsedArgument>& parsed() const { return parsed_; }

 private:
  std::string program_name_;
  std::string program_version_;
  Syntax syntax_;
  std::vector<ArgumentSpec> arguments_;
  std::vector<ParsedArgument> parsed_;
  std::vector<std::string> operands_;
};

}  // namespace tovi
