#pragma once
// Keys with their texts, kept as one sorted vector: small maps are the common case (a page's
// user_config, one item of a data file), and a vector costs one allocation where a hash map costs
// one per key and one for its buckets.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnel {

/// Sorted by key in ascending byte order, each key once.
using TextMap = std::vector<std::pair<std::string, std::string>>;

/// Makes `pairs`, given in the order they were written, a TextMap: sorted by key, and of the
/// pairs that share a key only the last one written stays.
void make_text_map(TextMap& pairs);

/// The text under `key`, or null.
const std::string* find_text(const TextMap& map, std::string_view key);

}  // namespace tarnel
