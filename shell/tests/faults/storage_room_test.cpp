#include "core/faults/storage_room.hpp"

#include <gtest/gtest.h>

namespace vorn {
namespace {

std::optional<std::string> text(const char* words) {
  return words != nullptr ? std::optional<std::string>(words) : std::nullopt;
}

TEST(StorageRoom, NeedsADurableProbeAndThirtyTwoMegabytesFree) {
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  constexpr std::uint64_t kUnknown = ~std::uint64_t{0};
  const struct {
    const char* name;
    const char* probe_error;  // none when the probe was written
    std::uint64_t free_bytes;
    const char* problem;  // none when storage can be kept
  } cases[] = {
      {"plenty", nullptr, 10 * 1024 * kMiB, nullptr},
      {"exactly the minimum", nullptr, 32 * kMiB, nullptr},
      {"a byte short", nullptr, 32 * kMiB - 1, "only 31 MB free, 32 MB needed"},
      // Free inodes but no free blocks: an empty file can be made there, the probe may be too.
      {"full", nullptr, 0, "only 0 MB free, 32 MB needed"},
      {"probe refused", "No space left on device", 100 * kMiB, "No space left on device"},
      {"probe refused, nothing free", "Read-only file system", 0, "Read-only file system"},
      {"size unknown, probe written", nullptr, kUnknown, nullptr},
      {"size unknown, probe refused", "Permission denied", kUnknown, "Permission denied"},
  };
  for (const auto& c : cases) {
    const FolderRoom room{text(c.probe_error), c.free_bytes == kUnknown
                                                   ? std::nullopt
                                                   : std::optional<std::uint64_t>(c.free_bytes)};
    EXPECT_EQ(storage_problem(room), text(c.problem)) << c.name;
  }
}

}  // namespace
}  // namespace vorn
