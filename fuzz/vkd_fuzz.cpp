// A VKD text read as each of the program's three records: the project configuration, a page's front
// matter and a data file. Each read ends in a record or one message; a text that does not lex or parse
// fails all three alike; and a plain second implementation of the language reads the same record or
// fails with the same message.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "support.h"
#include "vkd_model.h"
#include "tarnel/content/content.h"
#include "tarnel/site/records.h"
#include "vkd/vkd.h"

namespace {

using tarnel::fuzz::require;
using tarnel::fuzz::require_utf8;
using vkd::VkdShape;

constexpr auto& kProjectConfig = tarnel::site::kConfigFields;
constexpr auto& kFrontMatter = tarnel::content::kFrontMatterFields;
constexpr auto& kDataFile = tarnel::site::kDataFileFields;

template <class T>
void require_all_utf8(const T& values) {
  for (const auto& value : values) require_utf8(value, "decoded texts are UTF-8");
}

tarnel::fuzz::ModelMap ordered(const vkd::VkdStringMap& map) {
  for (const auto& [key, entry] : map) require_utf8(key + entry, "map texts are UTF-8");
  for (std::size_t i = 1; i < map.size(); ++i) {
    require(map[i - 1].first < map[i].first, "map keys are sorted and unique");
  }
  return tarnel::fuzz::ModelMap(map.begin(), map.end());
}

// The record's fields in the model's form, checking that every field has the type of its shape.
std::vector<tarnel::fuzz::ModelValue> fields_of(vkd::VkdRecord& record, std::span<const vkd::VkdFieldSpec> fields) {
  std::vector<tarnel::fuzz::ModelValue> values(fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i) {
    switch (fields[i].shape) {
      case VkdShape::String:
        if (auto value = record.take<std::string>(i)) {
          require_utf8(*value, "strings are UTF-8");
          values[i] = std::move(*value);
        }
        break;
      case VkdShape::StringList:
        if (auto value = record.take<vkd::VkdStringList>(i)) {
          require_all_utf8(*value);
          values[i] = std::move(*value);
        }
        break;
      case VkdShape::StringMap:
        if (auto value = record.take<vkd::VkdStringMap>(i)) values[i] = ordered(*value);
        break;
      case VkdShape::StringMapList:
        if (auto value = record.take<vkd::VkdStringMapList>(i)) {
          std::vector<tarnel::fuzz::ModelMap> maps;
          for (const auto& map : *value) maps.push_back(ordered(map));
          values[i] = std::move(maps);
        }
        break;
    }
    const bool present = values[i].index() != 0;
    require(present || !fields[i].required, "a required field is present in a record");
  }
  return values;
}

// Reads the record, checks it, and compares it with the model's reading when the text is short enough.
tarnel::Status read_checked(const std::string& text, std::span<const vkd::VkdFieldSpec> fields) {
  auto record = vkd::read_vkd_record(text, fields);
  const bool compare = text.size() <= tarnel::fuzz::kModelInputLimit;
  const auto model = compare ? tarnel::fuzz::model_read_record(text, fields)
                             : tarnel::Result<std::vector<tarnel::fuzz::ModelValue>>(tarnel::fail("not compared"));
  if (!record) {
    require(!record.error().empty(), "a failure has a message");
    require_utf8(record.error(), "messages are UTF-8");
    require_utf8(vkd::vkd_error_text(record.error()), "the report form is UTF-8");
    if (compare) {
      require(!model.ok(), "the model fails too");
      require(model.error() == record.error(), "the model fails with the same message", model.error());
    }
    return record.take_failure();
  }
  const auto values = fields_of(*record, fields);
  if (compare) {
    if (!model) require(false, "the model reads a record too", model.error());
    require(*model == values, "the model reads the same record");
  }
  return {};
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
