#include "core/faults/memory_watch.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace vorn {
namespace {

TEST(MemoryWatch, CountsTheResidentPagesThatNoFileBacks) {
  const struct {
    const char* statm;
    std::optional<std::uint64_t> pages;
  } cases[] = {
      {"1234567 40000 15000 3 0 90000 0\n", 25000},
      {"1234567 40000 15000 3 0 90000 0", 25000},  // without the line's end
      {"10 7 7 1 0 2 0\n", 0},
      {"", std::nullopt},
      {"garbage", std::nullopt},
      {"100 50", std::nullopt},                // too few fields
      {"100 50 60 1 0 1 0\n", std::nullopt},   // more shared than resident
      {"100 5x0 10 1 0 1 0\n", std::nullopt},  // a field that is not a number
      {"-100 50 10 1 0 1 0\n", std::nullopt},
      {"100 99999999999999999999999 10\n", std::nullopt},  // too large
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resident_anonymous_pages(c.statm), c.pages) << c.statm;
  }
}

TEST(MemoryWatch, IsPastTheCeilingOnlyAboveIt) {
  constexpr std::uint64_t kPage = 4096;
  constexpr std::uint64_t kLimit = 512ULL << 20;
  EXPECT_FALSE(past_memory_ceiling(kLimit / kPage, kPage, kLimit));
  EXPECT_TRUE(past_memory_ceiling(kLimit / kPage + 1, kPage, kLimit));
  EXPECT_FALSE(past_memory_ceiling(1ULL << 40, kPage, 0));  // no ceiling
  EXPECT_FALSE(past_memory_ceiling(1ULL << 40, 0, kLimit));
}

}  // namespace
}  // namespace vorn
