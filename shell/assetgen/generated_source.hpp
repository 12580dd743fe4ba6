#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::assetgen {

struct CompressedAsset {
  std::string key;
  std::vector<std::uint8_t> brotli;
  std::size_t size;  // of the file before compression
};

// Renders the C++ source that defines vorn::embedded_assets() over `assets`, which must be
// sorted by key. The text depends on nothing but the keys and bytes: no dates, no paths.
std::string render_embedded_assets_source(const std::vector<CompressedAsset>& assets);

// A C++ string literal body (without the quotes) holding exactly `bytes`. Printable ASCII stays
// readable; every other byte, and the characters that would end or alter the literal, become
// three-digit octal escapes, which never swallow the character that follows.
std::string escape_for_string_literal(std::string_view bytes);

}  // namespace vorn::assetgen
