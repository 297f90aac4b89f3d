/*
 * Fills one slot per field spec from the keys and values of a map reader. Each key is looked up by
 * name and its value read in the shape its spec gives, while unknown keys are skipped. A slot
 * still at monostate means a field not seen, which both the duplicate and the missing check rely
 * on.
 */
#include "vkd/record.h"

#include <algorithm>

namespace vkd {
namespace {

// "missing field" and the name id give: missing field `id`.
std::string named(std::string_view message, std::string_view name) {
  std::string out(message);
  out.append(" `").append(name).push_back('`');
  return out;
}

// Hands a read's failure on unchanged, or puts its value in the field's slot.
template <class T, class Slot>
tarnel::Status store(Slot& slot, tarnel::Result<T> read) {
  if (!read) return read.take_failure();
  slot = std::move(*read);
  return {};
}

template <class Slot>
tarnel::Status read_value(VkdMapReader& reader, VkdShape shape, Slot& slot) {
  switch (shape) {
    case VkdShape::String:
      return store(slot, reader.read_string());
    case VkdShape::StringList:
      return store(slot, reader.read_string_list());
    case VkdShape::StringMap:
      return store(slot, reader.read_string_map());
    case VkdShape::StringMapList:
      return store(slot, reader.read_string_map_list());
  }
  return {};
}

}  // namespace

tarnel::Result<VkdRecord> read_record(VkdMapReader& reader, std::span<const VkdFieldSpec> fields) {
  VkdRecord record;
  // Slot i belongs to fields[i], in the caller's order.
  record.values_.resize(fields.size());
  while (auto key = reader.read_key()) {
    const auto field = std::find_if(fields.begin(), fields.end(),
                                    [&](const VkdFieldSpec& spec) { return spec.name == *key; });
    if (field == fields.end()) {
      // An unknown key can still fail the record, because skip_value checks its value.
      if (auto skipped = reader.skip_value(); !skipped) return skipped.take_failure();
      continue;
    }
    auto& slot = record.values_[static_cast<std::size_t>(field - fields.begin())];
    // Tested before the value is read, so a repeated key fails as a duplicate whatever its second
    // value holds.
    if (!std::holds_alternative<std::monostate>(slot)) {
      return tarnel::fail(named("duplicate field", field->name));
    }
    if (auto read = read_value(reader, field->shape, slot); !read) return read.take_failure();
  }
  // Runs once the entries are used up, so a failed read is reported ahead of a missing field, and
  // the first gap in spec order is the one named.
  for (std::size_t index = 0; index < fields.size(); ++index) {
    if (fields[index].required && std::holds_alternative<std::monostate>(record.values_[index])) {
      return tarnel::fail(named("missing field", fields[index].name));
    }
  }
  return record;
}

}  // namespace vkd
