/*
 * Fills a VkdRecordBuilder from a map reader: each key is matched to a field, the field's shape
 * picks the typed read, and finish checks the required fields last.
 */
#include "vkd/record.h"

#include "record_builder.h"

namespace vkd {

tarnel::Result<VkdRecord> read_record(VkdMapReader& reader, std::span<const VkdFieldSpec> fields) {
  VkdRecordBuilder builder(fields);
  while (auto key = reader.read_key()) {
    const auto index = builder.field_of(*key);
    if (!index) {
      // The value of an unknown key is still checked, so it can fail the record.
      if (auto skipped = reader.skip_value(); !skipped) return skipped.take_failure();
      continue;
    }
    // Tested before the value is read, so a repeated key fails as a duplicate whatever it holds.
    if (builder.has(*index)) return builder.duplicate(*index);
    tarnel::Status status;
    switch (builder.shape(*index)) {
      case VkdShape::String:
        status = builder.store(*index, reader.read_string());
        break;
      case VkdShape::StringList:
        status = builder.store(*index, reader.read_string_list());
        break;
      case VkdShape::StringMap:
        status = builder.store(*index, reader.read_string_map());
        break;
      case VkdShape::StringMapList:
        status = builder.store(*index, reader.read_string_map_list());
        break;
    }
    if (!status) return status.take_failure();
  }
  return builder.finish();
}

}  // namespace vkd
