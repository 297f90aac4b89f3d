#pragma once
// A second, deliberately plain implementation of VKD for the fuzz target to compare against: the
// lexer, the parser and the decoding of records written down rule by rule, recursing where sections
// nest. Only for the short inputs of fuzzing.

#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tarnel/result.h"
#include "vkd/record.h"

namespace tarnel::fuzz {

/// A field's value as the model reads it. Maps are ordered here, which makes them easy to compare.
using ModelMap = std::map<std::string, std::string>;
using ModelValue = std::variant<std::monostate, std::string, std::vector<std::string>, ModelMap, std::vector<ModelMap>>;

/// The fields of a record by their index in the table (monostate for an absent field), or the message.
Result<std::vector<ModelValue>> model_read_record(std::string_view text, std::span<const vkd::VkdFieldSpec> fields);

}  // namespace tarnel::fuzz
