#include "core/assets/asset_table.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace vorn {

// std::string_view compares through char_traits<char>, which orders bytes as unsigned char: the
// same order in which the generator sorts the keys.
AssetTable::AssetTable(std::span<const EmbeddedAsset> sorted_entries) : entries_(sorted_entries) {
  const auto out_of_order = std::adjacent_find(
      entries_.begin(), entries_.end(),
      [](const EmbeddedAsset& a, const EmbeddedAsset& b) { return a.key >= b.key; });
  if (out_of_order != entries_.end()) {
    throw std::invalid_argument("asset keys are not strictly ascending at " +
                                std::string(out_of_order->key));
  }
}

const EmbeddedAsset* AssetTable::find(std::string_view key) const {
  const auto it = std::lower_bound(
      entries_.begin(), entries_.end(), key,
      [](const EmbeddedAsset& entry, std::string_view wanted) { return entry.key < wanted; });
  if (it == entries_.end() || it->key != key) {
    return nullptr;
  }
  return &*it;
}

}  // namespace vorn
