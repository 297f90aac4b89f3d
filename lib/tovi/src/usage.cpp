#include "usage.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "lexer.h"
#include "tarnel/text.h"
#include "tarnel/utf8.h"

namespace tovi {
namespace {

using tarnel::fail;
using tarnel::fill;
using tarnel::Result;

struct Entry {
  std::string text;
  std::size_t length;  // in characters
};

Result<std::vector<Entry>> usage_entries(const std::vector<ArgumentSpec>& specs) {
  std::vector<Entry> entries;
  entries.reserve(specs.size());
  for (const ArgumentSpec& spec : specs) {
    const std::string_view letter = first_character(spec.name);
    if (letter.empty()) return fail("Could not get first letter.");
    std::string text = fill("-{} --{} {}", {letter, spec.name, spec.name});
    if (spec.takes_data) text = fill("{} DATA", {text});
    const std::size_t length = tarnel::utf8::length(text);
    entries.push_back({std::move(text), length});
  }
  return entries;
}

/// Longest first. Sorting ascending and then reversing puts entries of equal length in reverse
/// declaration order, which is the order the usage text has always shown.
void order_longest_first(std::vector<Entry>& entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.length < b.length; });
  std::reverse(entries.begin(), entries.end());
}

/// The first declaration whose "--name" occurs in the entry. A name contained in a longer one
/// declared later therefore lends its description to the longer name's line.
const ArgumentSpec* owner_of(const std::string& entry, const std::vector<ArgumentSpec>& specs) {
  for (const ArgumentSpec& spec : specs) {
    if (entry.find("--" + spec.name) != std::string::npos) return &spec;
  }
  return nullptr;
}

}  // namespace

Result<std::string> usage_text(const std::vector<ArgumentSpec>& specs) {
  Result<std::vector<Entry>> entries = usage_entries(specs);
  if (!entries) return entries.take_failure();
  if (entries->empty()) return fail("Could not get longest message.");
  order_longest_first(*entries);

  // Padding counts characters, like the ordering, so the widest entry is never padded negatively.
  const std::size_t width = entries->front().length;
  std::string text;
  for (Entry& entry : *entries) {
    entry.text.append(width - entry.length, ' ');
    const ArgumentSpec* spec = owner_of(entry.text, specs);
    if (spec == nullptr) return fail(fill("Could not get argument for padded string \"{}\"!", {entry.text}));
    if (!text.empty()) text.push_back('\n');
    text += fill("{}  {}", {entry.text, spec->description});
  }
  return text;
}

std::string version_text(std::string_view program_name, std::string_view program_version) {
  return fill("{} v.{}", {program_name, program_version});
}

}  // namespace tovi
