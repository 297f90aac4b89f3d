#pragma once
// Line and column of a byte offset: the line is 1 + the line feeds before it, the column the
// number of bytes since the last line feed. Worked out only when a failure is reported.

#include <cstddef>
#include <string_view>
#include <vector>

#include "tarnel/templates/template.h"

namespace tarnel::templates {

TemplatePlace place_at(std::string_view text, std::size_t offset);

/// Answers many places in one text: the line feeds are found once and then searched.
class PlaceFinder {
 public:
  explicit PlaceFinder(std::string_view text);
  TemplatePlace at(std::size_t offset) const;

 private:
  std::vector<std::size_t> line_feeds_;
};

}  // namespace tarnel::templates
