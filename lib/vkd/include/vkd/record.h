#pragma once
// The one loop that reads a record from a map reader, driven by a table of the record's fields.
//
//   constexpr vkd::VkdFieldSpec kFields[] = {
//       {"dist_dir", vkd::VkdShape::String, true},
//       {"copy_files", vkd::VkdShape::StringList, false},
//   };
//   auto record = vkd::read_record(reader, kFields);
//   std::string dist_dir = *record->take<std::string>(0);
//   std::optional<vkd::VkdStringList> copy_files = record->take<vkd::VkdStringList>(1);

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tarnel/result.h"
#include "vkd/map_reader.h"

namespace vkd {

/// What a field's value is read as: read_string, read_string_list, read_string_map or
/// read_string_map_list of VkdMapReader.
enum class VkdShape { String, StringList, StringMap, StringMapList };

struct VkdFieldSpec {
  std::string_view name;  // the key, compared exactly
  VkdShape shape;
  bool required;
};

/// The values read for a record, by the index of their field in its table.
class VkdRecord {
 public:
  /// Moves out the value of field `index`: a std::string, VkdStringList, VkdStringMap or
  /// VkdStringMapList as its shape says. Nothing when the key did not occur (or T is not the
  /// field's type). A required field is always present.
  template <class T>
  std::optional<T> take(std::size_t index) {
    if (index >= values_.size()) return std::nullopt;
    T* value = std::get_if<T>(&values_[index]);
    if (value == nullptr) return std::nullopt;
    return std::move(*value);
  }

 private:
  friend tarnel::Result<VkdRecord> read_record(VkdMapReader& reader,
                                               std::span<const VkdFieldSpec> fields);
  using Value =
      std::variant<std::monostate, std::string, VkdStringList, VkdStringMap, VkdStringMapList>;
  std::vector<Value> values_;
};

/// Reads every key: a field's key is read with its shape, a second occurrence of it fails with
/// "duplicate field `NAME`" before its value is looked at, any other key is skipped. Then the
/// first required field never read, in table order, fails with "missing field `NAME`".
tarnel::Result<VkdRecord> read_record(VkdMapReader& reader, std::span<const VkdFieldSpec> fields);

}  // namespace vkd
