#pragma once
// What every way of reading a record shares: the slots of its fields and the checks on them.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "deserialize.h"
#include "vkd/record.h"

namespace vkd {

/// The slots of a record being read, one per field of its table.
class VkdRecordBuilder {
 public:
  explicit VkdRecordBuilder(std::span<const VkdFieldSpec> fields) : fields_(fields) {
    record_.values_.resize(fields.size());
  }

  // The index of the field named `key`, or nothing for a key that is skipped. Names are a few
  // bytes long, so they are compared in place rather than through a call to memcmp.
  std::optional<std::size_t> field_of(std::string_view key) const {
    for (std::size_t index = 0; index < fields_.size(); ++index) {
      if (same_text(fields_[index].name, key)) return index;
    }
    return std::nullopt;
  }

  VkdShape shape(std::size_t index) const { return fields_[index].shape; }
  bool has(std::size_t index) const {
    return !std::holds_alternative<std::monostate>(record_.values_[index]);
  }

  tarnel::Failure<std::string> duplicate(std::size_t index) const {
    return tarnel::fail(named("duplicate field", fields_[index].name));
  }

  // Hands a read's failure on unchanged, or puts its value in the field's slot.
  template <class T>
  tarnel::Status store(std::size_t index, tarnel::Result<T> read) {
    if (!read) return read.take_failure();
    record_.values_[index] = std::move(*read);
    return {};
  }

  // The first required field never read, in table order, fails.
  tarnel::Result<VkdRecord> finish() {
    for (std::size_t index = 0; index < fields_.size(); ++index) {
      if (fields_[index].required && !has(index)) {
        return tarnel::fail(named("missing field", fields_[index].name));
      }
    }
    return std::move(record_);
  }

 private:
  static bool same_text(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }

  static std::string named(std::string_view message, std::string_view name) {
    std::string out(message);
    out.append(" `").append(name).push_back('`');
    return out;
  }

  std::span<const VkdFieldSpec> fields_;
  VkdRecord record_;
};

/// Reads `value` with the shape of field `index` into its slot.
inline tarnel::Status decode_field(VkdRecordBuilder& builder, std::size_t index, VkdValue& value) {
  switch (builder.shape(index)) {
    case VkdShape::String:
      return builder.store(index, decode_string(value));
    case VkdShape::StringList:
      return builder.store(index, decode_string_list(value));
    case VkdShape::StringMap:
      return builder.store(index, decode_string_map(value));
    case VkdShape::StringMapList:
      return builder.store(index, decode_string_map_list(value));
  }
  return {};
}

}  // namespace vkd
