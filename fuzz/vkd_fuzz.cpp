// A VKD text read as each of the program's three records: the project configuration, a page's front
// matter and a data file. Each read ends in a record or one message; a text that does not lex or parse
// fails all three alike.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "support.h"
#include "vkd/vkd.h"

namespace {

using tarnel::fuzz::require;
using tarnel::fuzz::require_utf8;
using vkd::VkdShape;

constexpr vkd::VkdFieldSpec kProjectConfig[] = {
    {"dist_dir", VkdShape::String, true},
    {"copy_files", VkdShape::StringList, false},
    {"iter_content", VkdShape::StringList, false},
    {"user_config", VkdShape::StringMap, false},
};
constexpr vkd::VkdFieldSpec kFrontMatter[] = {
    {"title", VkdShape::String, true},
    {"layout", VkdShape::String, true},
    {"description", VkdShape::String, true},
    {"user_config", VkdShape::StringMap, false},
};
constexpr vkd::VkdFieldSpec kDataFile[] = {
    {"items", VkdShape::StringMapList, true},
};

template <class T>
void require_all_utf8(const T& values) {
  for (const auto& value : values) require_utf8(value, "decoded texts are UTF-8");
}

// Reads the record and checks that every field came out with the type of its shape.
tarnel::Result<vkd::VkdRecord> read_checked(const std::string& text, std::span<const vkd::VkdFieldSpec> fields) {
  auto record = vkd::read_vkd_record(text, fields);
  if (!record) {
    require(!record.error().empty(), "a failure has a message");
    require_utf8(record.error(), "messages are UTF-8");
    require_utf8(vkd::vkd_error_text(record.error()), "the report form is UTF-8");
    return record;
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    bool present = false;
    switch (fields[i].shape) {
      case VkdShape::String:
        if (auto value = record->take<std::string>(i)) {
          present = true;
          require_utf8(*value, "strings are UTF-8");
        }
        break;
      case VkdShape::StringList:
        if (auto value = record->take<vkd::VkdStringList>(i)) {
          present = true;
          require_all_utf8(*value);
        }
        break;
      case VkdShape::StringMap:
        if (auto value = record->take<vkd::VkdStringMap>(i)) {
          present = true;
          for (const auto& [key, entry] : *value) require_utf8(key + entry, "map texts are UTF-8");
        }
        break;
      case VkdShape::StringMapList:
        if (auto value = record->take<vkd::VkdStringMapList>(i)) {
          present = true;
          for (const auto& map : *value) {
            for (const auto& [key, entry] : map) require_utf8(key + entry, "map texts are UTF-8");
          }
        }
        break;
    }
    require(present || !fields[i].required, "a required field is present in a record");
  }
  return record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = tarnel::fuzz::text_of(data, size);
  const auto document = vkd::read_vkd(text);
  const auto config = read_checked(text, kProjectConfig);
  const auto front_matter = read_checked(text, kFrontMatter);
  const auto data_file = read_checked(text, kDataFile);
  if (!document) {
    for (const auto* record : {&config, &front_matter, &data_file}) {
      require(!record->ok() && record->error() == document.error(), "a text that does not parse fails every record");
    }
  }
  return 0;
}
