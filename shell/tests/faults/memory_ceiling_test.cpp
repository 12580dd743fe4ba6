#include "core/faults/memory_ceiling.hpp"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(MemoryCeiling, IsHalfTheComputersMemoryWithinBounds) {
  const struct {
    std::uint64_t total_mb;
    std::uint32_t limit_mb;
  } cases[] = {
      {0, 512},       // the size could not be read
      {768, 512},     // a very small computer still lets a page load
      {2048, 1024},   //
      {4096, 2048},   //
      {6144, 3072},   //
      {65536, 3072},  // a large computer does not let one page take gigabytes more
  };
  for (const auto& c : cases) {
    EXPECT_EQ(web_process_memory_ceiling(c.total_mb).limit_mb, c.limit_mb) << c.total_mb;
  }
}

TEST(MemoryCeiling, EndsTheProcessAboveWhereItAsksForMemoryBack) {
  // WebKit refuses a kill threshold that is not above the strict one.
  const MemoryCeiling ceiling = web_process_memory_ceiling(16384);
  EXPECT_LT(ceiling.conservative_threshold, ceiling.strict_threshold);
  EXPECT_GT(ceiling.kill_threshold, ceiling.strict_threshold);
  EXPECT_GT(ceiling.poll_interval_seconds, 0.0);
  // The quick look comes between WebKit's fuller measurements, not after them.
  EXPECT_GT(ceiling.watch_interval_seconds, 0.0);
  EXPECT_LT(ceiling.watch_interval_seconds, ceiling.poll_interval_seconds);
}

TEST(MemoryCeiling, TestCeilingTakesOnlyAPositiveNumberOfMegabytes) {
  EXPECT_EQ(test_memory_ceiling("400")->limit_mb, 400U);
  for (const char* text :
       {static_cast<const char*>(nullptr), "", "0", "-5", "400MB", " 400", "99999999999"}) {
    EXPECT_FALSE(test_memory_ceiling(text).has_value()) << (text ? text : "(unset)");
  }
}

}  // namespace
}  // namespace vorn
