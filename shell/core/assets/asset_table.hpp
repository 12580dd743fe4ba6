#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace vorn {

// One embedded page asset: its key ("/" followed by the path inside the page folder, "/" between
// path parts), the file's bytes compressed with Brotli, and the file's size before compression.
struct EmbeddedAsset {
  std::string_view key;
  std::span<const std::uint8_t> brotli;
  std::size_t size;
};

// The assets compiled into the executable, sorted by key bytewise. Defined by the source that
// vorn_assetgen generates at build time (target vorn_assets).
std::span<const EmbeddedAsset> embedded_assets();

// Read-only view over a key-sorted array of assets. Lookups are exact, bytewise and
// case-sensitive. The view does not own the entries; they must outlive it.
class AssetTable {
 public:
  // Throws std::invalid_argument when the keys are not strictly ascending (unsorted or duplicate),
  // since lookups would then miss entries silently.
  explicit AssetTable(std::span<const EmbeddedAsset> sorted_entries);

  // The entry under `key`, or nullptr when there is none.
  const EmbeddedAsset* find(std::string_view key) const;
  std::span<const EmbeddedAsset> entries() const { return entries_; }

 private:
  std::span<const EmbeddedAsset> entries_;
};

}  // namespace vorn
