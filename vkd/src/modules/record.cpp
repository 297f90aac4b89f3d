#include "vkd/record.h"

namespace vkd {
namespace {

// Hands the reader's failure on unchanged, or puts the value in the field's slot.
template <class T, class Slot>
tarnel::Status store(tarnel::Result<T> read, Slot& slot) {
  if (!read) return read.take_failure();
  slot = std::move(*read);
  return {};
}

std::string named(std::string_view message, std::string_view name) {
  std::string out(message);
  out.append(" `").append(name).push_back('`');
  return out;
}

}  // namespace

// A field's slot is empty until its value has been read: every shape gives a value.
tarnel::Result<VkdRecord> read_record(VkdMapReader& reader, std::span<const VkdFieldSpec> fields) {
  VkdRecord record;
  record.values_.resize(fields.size());
  while (auto key = reader.read_key()) {
    std::size_t index = 0;
    while (index < fields.size() && fields[index].name != *key) ++index;
    if (index == fields.size()) {
      if (auto skipped = reader.skip_value(); !skipped) return skipped.take_failure();
      continue;
    }
    auto& slot = record.values_[index];
    if (!std::holds_alternative<std::monostate>(slot)) {
      return tarnel::fail(named("duplicate field", fields[index].name));
    }
    tarnel::Status status;
    switch (fields[index].shape) {
      case VkdShape::String:
        status = store(reader.read_string(), slot);
        break;
      case VkdShape::StringList:
        status = store(reader.read_string_list(), slot);
        break;
      case VkdShape::StringMap:
        status = store(reader.read_string_map(), slot);
        break;
      case VkdShape::StringMapList:
        status = store(reader.read_string_map_list(), slot);
        break;
    }
    if (!status) return status.take_failure();
  }
  for (std::size_t index = 0; index < fields.size(); ++index) {
    if (fields[index].required && std::holds_alternative<std::monostate>(record.values_[index])) {
      return tarnel::fail(named("missing field", fields[index].name));
    }
  }
  return record;
}

}  // namespace vkd
