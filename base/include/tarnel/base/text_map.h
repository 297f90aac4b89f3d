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

namespace detail {

// Keys are short: a byte loop beats the call to memcmp that comparing strings makes.
inline bool key_less(std::string_view x, std::string_view y) {
  const std::size_t common = std::min(x.size(), y.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (x[i] != y[i]) return static_cast<unsigned char>(x[i]) < static_cast<unsigned char>(y[i]);
  }
  return x.size() < y.size();
}

// Insertion sort is stable, allocates nothing and is the fastest sort for the few keys most maps
// have; stable_sort takes over where its quadratic cost would show.
constexpr std::size_t kInsertionSortLimit = 16;

}  // namespace detail

template <class Value>
void sort_keeping_last(std::vector<std::pair<std::string, Value>>& pairs) {
  using Pair = std::pair<std::string, Value>;
  const auto less = [](const Pair& a, const Pair& b) { return detail::key_less(a.first, b.first); };
  if (pairs.size() <= detail::kInsertionSortLimit) {
    for (std::size_t i = 1; i < pairs.size(); ++i) {
      if (!less(pairs[i], pairs[i - 1])) continue;
      Pair moving = std::move(pairs[i]);
      std::size_t j = i;
      for (; j > 0 && less(moving, pairs[j - 1]); --j) pairs[j] = std::move(pairs[j - 1]);
      pairs[j] = std::move(moving);
    }
  } else {
    // Many pairs are often sorted already, and then there is nothing to do.
    const auto not_less = [&](const Pair& a, const Pair& b) { return !less(a, b); };
    if (std::adjacent_find(pairs.begin(), pairs.end(), not_less) == pairs.end()) return;
    std::stable_sort(pairs.begin(), pairs.end(), less);
  }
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
