#pragma once

#include <cstdint>
#include <optional>

namespace vorn {

// How much memory a page's web process may use before it is ended, and the points below that
// where it is asked to free what it can. The thresholds are fractions of `limit_mb`.
struct MemoryCeiling {
  std::uint32_t limit_mb = 0;
  double conservative_threshold = 0.33;  // from here caches and other spare memory are released
  double strict_threshold = 0.5;         // from here everything that can go is released
  double kill_threshold = 1.0;           // here the process is ended
  double poll_interval_seconds = 5.0;    // how often its use is measured
};

// The ceiling of a computer with `total_memory_mb` of memory: half of it, at least 512 MB and at
// most 3 GB. A heavy web application rarely needs more than a gigabyte or so; a page that goes
// past 3 GB, or past half of a smaller computer's memory, is running away, and ending it there
// keeps the rest of the desktop usable (left alone, it grows until the kernel ends something).
// The use is measured every 5 s: often enough that a page allocating fast cannot get far past
// the ceiling between two looks, and cheap (one read of the process's memory counters).
MemoryCeiling web_process_memory_ceiling(std::uint64_t total_memory_mb);

// Test builds only: a small ceiling, measured twice a second, so that a runaway page is ended
// within moments. `text` is a limit in MB; anything else gives no ceiling of its own.
std::optional<MemoryCeiling> test_memory_ceiling(const char* text);

}  // namespace vorn
