#include "tarnel/base/text_map.h"

#include <algorithm>

namespace tarnel {
namespace {

// Insertion sort is stable, allocates nothing and is the fastest sort for the few keys most maps
// have; stable_sort takes over where its quadratic cost would show.
constexpr std::size_t kInsertionSortLimit = 16;

// Keys are short: a byte loop beats the call to memcmp that comparing strings makes.
bool key_less(const TextMap::value_type& a, const TextMap::value_type& b) {
  const std::string& x = a.first;
  const std::string& y = b.first;
  const std::size_t common = std::min(x.size(), y.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (x[i] != y[i]) return static_cast<unsigned char>(x[i]) < static_cast<unsigned char>(y[i]);
  }
  return x.size() < y.size();
}

void insertion_sort(TextMap& pairs) {
  for (std::size_t i = 1; i < pairs.size(); ++i) {
    if (!key_less(pairs[i], pairs[i - 1])) continue;
    TextMap::value_type moving = std::move(pairs[i]);
    std::size_t j = i;
    for (; j > 0 && key_less(moving, pairs[j - 1]); --j) pairs[j] = std::move(pairs[j - 1]);
    pairs[j] = std::move(moving);
  }
}

// After a stable sort the last pair of each run of equal keys is the one written last.
void keep_last_of_each_key(TextMap& pairs) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i + 1 < pairs.size() && pairs[i].first == pairs[i + 1].first) continue;
    if (kept != i) pairs[kept] = std::move(pairs[i]);
    ++kept;
  }
  pairs.erase(pairs.begin() + static_cast<std::ptrdiff_t>(kept), pairs.end());
}

}  // namespace

void make_text_map(TextMap& pairs) {
  if (pairs.size() <= kInsertionSortLimit) {
    insertion_sort(pairs);
  } else {
    std::stable_sort(pairs.begin(), pairs.end(), key_less);
  }
  keep_last_of_each_key(pairs);
}

const std::string* find_text(const TextMap& map, std::string_view key) {
  const auto found = std::lower_bound(
      map.begin(), map.end(), key,
      [](const TextMap::value_type& pair, std::string_view wanted) { return pair.first < wanted; });
  if (found == map.end() || found->first != key) return nullptr;
  return &found->second;
}

}  // namespace tarnel
