#include "position.h"

#include <algorithm>

namespace tarnel::templates {

TemplatePlace place_at(std::string_view text, std::size_t offset) {
  const std::string_view before = text.substr(0, offset);
  const std::size_t last_line_feed = before.rfind('\n');
  TemplatePlace place;
  place.line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  place.column = last_line_feed == std::string_view::npos ? offset : offset - last_line_feed - 1;
  return place;
}

PlaceFinder::PlaceFinder(std::string_view text) {
  for (std::size_t pos = text.find('\n'); pos != std::string_view::npos; pos = text.find('\n', pos + 1)) {
    line_feeds_.push_back(pos);
  }
}

TemplatePlace PlaceFinder::at(std::size_t offset) const {
  const auto after = std::lower_bound(line_feeds_.begin(), line_feeds_.end(), offset);
  const auto lines_before = static_cast<std::size_t>(after - line_feeds_.begin());
  TemplatePlace place;
  place.line = 1 + lines_before;
  place.column = lines_before == 0 ? offset : offset - line_feeds_[lines_before - 1] - 1;
  return place;
}

}  // namespace tarnel::templates
