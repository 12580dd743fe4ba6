/*
 * Derives the memory ceiling from the computer's memory, or from a test's text.
 */
#include "core/faults/memory_ceiling.hpp"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace vorn {

namespace {
constexpr std::uint64_t kLowestLimitMb = 512;
constexpr std::uint64_t kHighestLimitMb = 3072;
}  // namespace

MemoryCeiling web_process_memory_ceiling(std::uint64_t total_memory_mb) {
  MemoryCeiling ceiling;
  // 800 MB gives 512, 4096 gives 2048 and 16384 gives 3072. Clamping before the cast keeps the
  // value within 32 bits.
  ceiling.limit_mb =
      static_cast<std::uint32_t>(std::clamp(total_memory_mb / 2, kLowestLimitMb, kHighestLimitMb));
  return ceiling;
}

std::optional<MemoryCeiling> test_memory_ceiling(const char* text) {
  if (text == nullptr) return std::nullopt;
  const std::string_view digits(text);
  std::uint32_t limit = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), limit);
  // The whole text must be digits: "64MB" stops at the M and is refused, as are empty text and
  // zero.
  if (error != std::errc() || end != digits.data() + digits.size() || limit == 0) {
    return std::nullopt;
  }
  MemoryCeiling ceiling;
  ceiling.limit_mb = limit;
  ceiling.watch_interval_seconds = 0.5;
  return ceiling;
}

}  // namespace vorn
