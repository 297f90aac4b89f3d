#pragma once
// Compact one-line texts of tokens, documents and decoded values, so that each test case is one
// {input, expected} pair. Failures dump as "error: MESSAGE".

#include <string>
#include <string_view>
#include <vector>

#include "tarnel/result.h"
#include "token.h"
#include "vkd/document.h"
#include "vkd/map_reader.h"

namespace vkd::testing {

/// "UserString(a) Assign Integer(1)": kind names, texts in parentheses.
std::string dump(const std::vector<VkdToken>& tokens);

/// "Str(a: "b") Section(s: {Int(x: 1)}) Comment".
std::string dump(const VkdDocument& document);
std::string dump(const VkdEntry& entry);

std::string dump(const std::string& text);
std::string dump(const VkdStringList& list);
std::string dump(const VkdStringMap& map);  // keys sorted
std::string dump(const VkdStringMapList& maps);

template <class T>
std::string dump(const tarnel::Result<T>& result) {
  if (!result) return "error: " + result.error();
  return dump(*result);
}

std::string lex_dump(std::string_view text);

/// Parses once from the token list of lex and once from a lexing stream, and dumps the document
/// or the failure; tells both when they differ.
std::string parse_dump(std::string_view text);

}  // namespace vkd::testing
