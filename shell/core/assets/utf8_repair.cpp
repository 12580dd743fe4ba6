#include "core/assets/utf8_repair.hpp"

#include <unicode/utf8.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vorn {

bool is_valid_utf8(std::string_view bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t length = bytes.size();
  std::size_t i = 0;
  while (i < length) {
    // ASCII needs no decoding, and pages are mostly ASCII: eight bytes are checked at once.
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    std::uint64_t word = 0;
    while (i + sizeof word <= length) {
      std::memcpy(&word, data + i, sizeof word);
      if ((word & kHighBits) != 0) break;
      i += sizeof word;
    }
    if (i >= length) break;
    if (data[i] < 0x80) {
      ++i;
      continue;
    }
    UChar32 code_point = 0;
    U8_NEXT(data, i, length, code_point);
    if (code_point < 0) return false;
  }
  return true;
}

std::string repair_utf8(std::string_view bytes) {
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t length = bytes.size();

  std::string repaired;
  repaired.reserve(length);
  std::size_t copied_up_to = 0;  // valid bytes before this offset are not yet copied
  std::size_t i = 0;
  while (i < length) {
    const std::size_t start = i;
    UChar32 code_point = 0;
    // Advances past one code point, or past the maximal subpart of an ill-formed sequence.
    U8_NEXT(data, i, length, code_point);
    if (code_point < 0) {
      repaired.append(bytes.substr(copied_up_to, start - copied_up_to));
      repaired.append(kReplacement);
      copied_up_to = i;
    }
  }
  repaired.append(bytes.substr(copied_up_to));
  return repaired;
}

}  // namespace vorn
