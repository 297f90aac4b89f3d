#include "deserialize.h"

#include <string>
#include <vector>

#include "describe.h"

namespace vkd {
namespace {

using tarnel::fail;
using tarnel::Failure;
using tarnel::Result;
using tarnel::Status;

constexpr std::string_view kEmptyMap = "AST cannot be empty.";
constexpr std::string_view kAString = "a string";
constexpr std::string_view kASequence = "a sequence";
constexpr std::string_view kAMap = "a map";

Failure<std::string> wrong_type(std::string_view description, std::string_view expected) {
  return fail(invalid_type(description, expected));
}

// A section offered where something else is expected is opened first, so an empty one fails
// for being empty rather than for being a map.
Failure<std::string> section_not_accepted(const VkdSection& section, std::string_view expected) {
  if (auto opened = require_entries(section); !opened) return opened.take_failure();
  return wrong_type("map", expected);
}

// Reads the section as a map reader would, key by key, without building one around it; its keys
// and texts are moved out. A key that comes again replaces its earlier value.
Result<VkdStringMap> section_to_map(VkdSection& section) {
  VkdSection entries = std::move(section);  // its memory goes now, not with the document
  if (auto opened = require_entries(entries); !opened) return opened.take_failure();
  VkdStringMap map;
  map.reserve(entries.size());
  for (VkdEntry& entry : entries) {
    if (entry.kind() == VkdEntryKind::Comment) continue;
    auto text = decode_string(entry.value);
    if (!text) return text.take_failure();
    map.emplace_back(std::move(entry.key), std::move(*text));
  }
  tarnel::make_text_map(map);
  return map;
}

// The first element of a scalar array fails where a map or a string is expected.
Status check_elements(const VkdValue& value, std::string_view expected) {
  switch (value.kind()) {
    case VkdEntryKind::BoolArray:
      if (const auto& a = value.as<VkdEntryKind::BoolArray>(); !a.empty()) {
        return wrong_type(describe_boolean(a.front()), expected);
      }
      return {};
    case VkdEntryKind::FloatArray:
      if (const auto& a = value.as<VkdEntryKind::FloatArray>(); !a.empty()) {
        return wrong_type(describe_float(a.front()), expected);
      }
      return {};
    case VkdEntryKind::IntArray:
      // Inside an array an integer is offered as the unsigned number.
      if (const auto& a = value.as<VkdEntryKind::IntArray>(); !a.empty()) {
        return wrong_type(describe_unsigned(a.front()), expected);
      }
      return {};
    case VkdEntryKind::StrArray:
      if (const auto& a = value.as<VkdEntryKind::StrArray>(); !a.empty()) {
        return wrong_type(describe_string(a.front()), expected);
      }
      return {};
    default:
      return {};
  }
}

bool is_scalar_array(VkdEntryKind kind) {
  return kind == VkdEntryKind::BoolArray || kind == VkdEntryKind::FloatArray ||
         kind == VkdEntryKind::IntArray || kind == VkdEntryKind::StrArray;
}

void push_sections(const VkdValue& value, std::vector<const VkdSection*>& pending) {
  if (const auto* section = value.get_if<VkdEntryKind::Section>()) {
    pending.push_back(section);
  } else if (const auto* sections = value.get_if<VkdEntryKind::SectionArray>()) {
    for (const VkdSection& element : *sections) pending.push_back(&element);
  }
}

}  // namespace

Status require_entries(std::span<const VkdEntry> entries) {
  if (entries.empty()) return fail(std::string(kEmptyMap));
  return {};
}

Result<std::string> decode_string(VkdValue& value) {
  switch (value.kind()) {
    case VkdEntryKind::Str:
      return std::move(value.as<VkdEntryKind::Str>());
    case VkdEntryKind::Section:
      return section_not_accepted(value.as<VkdEntryKind::Section>(), kAString);
    default:
      return wrong_type(describe(value), kAString);
  }
}

Result<VkdStringList> decode_string_list(VkdValue& value) {
  const VkdEntryKind kind = value.kind();
  if (kind == VkdEntryKind::StrArray) return std::move(value.as<VkdEntryKind::StrArray>());
  if (is_scalar_array(kind)) {
    if (auto elements = check_elements(value, kAString); !elements) return elements.take_failure();
    return VkdStringList();
  }
  if (kind == VkdEntryKind::SectionArray) {
    const auto& sections = value.as<VkdEntryKind::SectionArray>();
    if (sections.empty()) return VkdStringList();
    return section_not_accepted(sections.front(), kAString);
  }
  if (kind == VkdEntryKind::Section) {
    return section_not_accepted(value.as<VkdEntryKind::Section>(), kASequence);
  }
  return wrong_type(describe(value), kASequence);
}

Result<VkdStringMap> decode_string_map(VkdValue& value) {
  if (auto* section = value.get_if<VkdEntryKind::Section>()) {
    return section_to_map(*section);
  }
  return wrong_type(describe(value), kAMap);
}

Result<VkdStringMapList> decode_string_map_list(VkdValue& value) {
  const VkdEntryKind kind = value.kind();
  if (kind == VkdEntryKind::SectionArray) {
    VkdStringMapList maps;
    maps.reserve(value.as<VkdEntryKind::SectionArray>().size());
    for (VkdSection& section : value.as<VkdEntryKind::SectionArray>()) {
      auto map = section_to_map(section);
      if (!map) return map.take_failure();
      maps.push_back(std::move(*map));
    }
    return maps;
  }
  if (is_scalar_array(kind)) {
    if (auto elements = check_elements(value, kAMap); !elements) return elements.take_failure();
    return VkdStringMapList();
  }
  if (kind == VkdEntryKind::Section) {
    return section_not_accepted(value.as<VkdEntryKind::Section>(), kASequence);
  }
  return wrong_type(describe(value), kASequence);
}

// Skipping opens every section inside the value; opening is the only step that can fail, so a
// walk with an explicit stack over all nested sections decides it, at any depth.
Status check_skipped(const VkdValue& value) {
  std::vector<const VkdSection*> pending;
  push_sections(value, pending);
  while (!pending.empty()) {
    const VkdSection* section = pending.back();
    pending.pop_back();
    if (auto opened = require_entries(*section); !opened) return opened;
    for (const VkdEntry& entry : *section) push_sections(entry.value, pending);
  }
  return {};
}

}  // namespace vkd
