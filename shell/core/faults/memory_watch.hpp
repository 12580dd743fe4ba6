#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vorn {

// The web-process module's own look at its process's memory, taken between WebKit's measurements
// of the memory ceiling (memory_ceiling.hpp): WebKit's measurement reads the footprint of every
// mapping of the process, some milliseconds each time, so it runs rarely; this one reads the
// kernel's page counts of /proc/self/statm, some microseconds, so it can run often enough that a
// runaway page is ended soon after it passes the ceiling. Header-only: the module links no core
// code.

// The name of the user message through which the module tells the view that its process has
// passed the ceiling, and of nothing else: the view ends the process as WebKit would have.
inline constexpr std::string_view kMemoryCeilingMessage = "vorn-memory-ceiling";

// The resident pages that no file backs (the JavaScript heap, malloc's and the caches' memory):
// the resident pages less the file-backed and shared ones, from the text of /proc/PID/statm
// ("size resident shared text lib data dt", in pages). Nothing when the text is not of that form.
inline std::optional<std::uint64_t> resident_anonymous_pages(std::string_view statm) {
  std::uint64_t fields[3] = {};
  const char* at = statm.data();
  const char* end = statm.data() + statm.size();
  for (std::uint64_t& field : fields) {
    const auto [next, error] = std::from_chars(at, end, field);
    if (error != std::errc() || (next != end && *next != ' ' && *next != '\n')) return std::nullopt;
    at = next == end ? end : next + 1;
  }
  const std::uint64_t resident = fields[1];
  const std::uint64_t shared = fields[2];
  if (shared > resident) return std::nullopt;
  return resident - shared;
}

// Whether `pages` of `page_size` bytes are past a ceiling of `limit_bytes`.
constexpr bool past_memory_ceiling(std::uint64_t pages, std::uint64_t page_size,
                                   std::uint64_t limit_bytes) {
  return limit_bytes > 0 && page_size > 0 && pages > limit_bytes / page_size;
}

}  // namespace vorn
