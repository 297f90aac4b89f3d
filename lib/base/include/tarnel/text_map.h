#pragma once
// Keys with their texts, kept as one sorted vector: small maps are the common case (a page's
// user_config, one item of a data file), and a vector costs one allocation where a hash map costs
// one per key and one for its buckets.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnel {

/// Sorted by key in ascending byte order, each key once.
using TextMap = std::vector<std::pair<std::string, std::string>>;

/// Sorts key/value pairs, given in the order they were written, by key in ascending byte order,
/// and of the pairs that share a key keeps only the last one written. Serves text maps and the
/// members of layout objects alike.
template <class Value>
void sort_keeping_last(std::vector<std::pair<std::string, Value>>& pairs);

/// sort_keeping_last for a text map.
void make_text_map(TextMap& pairs);

/// The text under `key`, or null.
const std::string* find_text(const TextMap& map, std::string_view key);

template <class Value>
void sort_keeping_last(std::vector<std::pair<std::string, Value>>& pairs) {
  const auto less = [](const auto& a, const auto& b) { return a.first < b.first; };
  // Pairs often come sorted already, each key once, and then there is nothing to do.
  const auto out_of_order = [&](const auto& a, const auto& b) { return !less(a, b); };
  if (std::adjacent_find(pairs.begin(), pairs.end(), out_of_order) == pairs.end()) return;
  std::stable_sort(pairs.begin(), pairs.end(), less);
  // After a stable sort the last pair of each run of equal keys is the one written last.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i + 1 < pairs.size() && pairs[i].first == pairs[i + 1].first) continue;
    if (kept != i) pairs[kept] = std::move(pairs[i]);
    ++kept;
  }
  pairs.erase(pairs.begin() + static_cast<std::ptrdiff_t>(kept), pairs.end());
}

}  // namespace tarnel
