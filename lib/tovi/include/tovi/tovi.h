#pragma once
// Tovi, the argument library: a program declares its arguments, hands over the process arguments
// once, and then asks which arguments were given and with which data. Every failure is a message text.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnel/result.h"

namespace tovi {

/// One declared argument. Its name's first character is the argument's one-letter form.
struct ArgumentSpec {
  std::string name;
  std::string description;
  bool takes_data = false;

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
  ArgumentStore(std::string program_name, std::string program_version);

  /// Declares an argument; fails when the name is already declared.
  tarnel::Status add_argument(std::string name, bool takes_data, std::string description);
  /// The declaration with this name.
  tarnel::Result<ArgumentSpec> get_argument(std::string_view name) const;

  /// Lexes and matches the process arguments (program name excluded). Only a parse that yields at
  /// least one result is kept; after that every further parse fails.
  tarnel::Status parse(const std::vector<std::string>& arguments);
  /// The first result with this name.
  tarnel::Result<ParsedArgument> get_parsed(std::string_view name) const;
  /// True when get_parsed would succeed.
  bool is_set(std::string_view name) const;
  /// The data of the first result with this name.
  tarnel::Result<std::string> get_data(std::string_view name) const;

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
  std::vector<ArgumentSpec> arguments_;
  std::vector<ParsedArgument> parsed_;
};

}  // namespace tovi
