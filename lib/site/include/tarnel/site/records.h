#pragma once
// The fields of the two VKD records the site reads itself: the project configuration and a data file
// (a page's front matter is read by the content reader, `content::kFrontMatterFields`). Declared once
// here for the readers, their tests and the fuzz targets.

#include "vkd/record.h"

namespace tarnel::site {

inline constexpr vkd::VkdFieldSpec kConfigFields[] = {
    {"dist_dir", vkd::VkdShape::String, true},
    {"copy_files", vkd::VkdShape::StringList, false},
    {"iter_content", vkd::VkdShape::StringList, false},
    {"user_config", vkd::VkdShape::StringMap, false},
};

inline constexpr vkd::VkdFieldSpec kDataFileFields[] = {
    {"items", vkd::VkdShape::StringMapList, true},
};

}  // namespace tarnel::site
