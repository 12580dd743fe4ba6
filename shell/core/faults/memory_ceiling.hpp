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
  // How often WebKit measures the process's footprint, which acts on the thresholds: some
  // milliseconds of reading every mapping's accounting each time, so WebKit's own default.
  double poll_interval_seconds = 30.0;
  // How often the web-process module looks at the process's resident memory in between
  // (memory_watch.hpp), some microseconds each time, and has it ended past `limit_mb`.
  double watch_interval_seconds = 5.0;
};

// The ceiling of a computer with `total_memory_mb` of memory: half of it, at least 512 MB and at
// most 3 GB. A heavy web application rarely needs more than a gigabyte or so; a page that goes
// past 3 GB, or past half of a smaller computer's memory, is running away, and ending it there
// keeps the rest of the desktop usable (left alone, it grows until the kernel ends something).
// The use is looked at every 5 s: often enough that a page allocating fast (a gigabyte a second
// and more) cannot get far past the ceiling between two looks; WebKit's fuller measurement every
// 30 s releases caches at the thresholds and ends what the quick look would miss.
MemoryCeiling web_process_memory_ceiling(std::uint64_t total_memory_mb);

// Test builds only: a small ceiling, looked at twice a second, so that a runaway page is ended
// within moments (by the quick look: WebKit's measurement keeps its 30 s). `text` is a limit in MB;
// anything else gives no ceiling of its own.
std::optional<MemoryCeiling> test_memory_ceiling(const char* text);

}  // namespace vorn
