/*
 * Sorts pairs by key and looks keys up by binary search, so make_text_map must run before
 * find_text.
 */
#include "tarnel/text_map.h"

namespace tarnel {

void make_text_map(TextMap& pairs) { sort_keeping_last(pairs); }

const std::string* find_text(const TextMap& map, std::string_view key) {
  const auto found = std::lower_bound(
      map.begin(), map.end(), key, [](const TextMap::value_type& pair, std::string_view wanted) {
        return pair.first < wanted;
      });
  // lower_bound may stop at a larger key, so equality is checked.
  if (found == map.end() || found->first != key) return nullptr;
  return &found->second;
}

}  // namespace tarnel
