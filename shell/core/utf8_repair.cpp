#include "core/utf8_repair.hpp"

#include <unicode/utf8.h>

#include <cstddef>
#include <cstdint>

namespace vorn {

bool is_valid_utf8(std::string_view bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t length = bytes.size();
  std::size_t i = 0;
  while (i < length) {
    if (data[i] < 0x80) {  // ASCII needs no decoding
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
