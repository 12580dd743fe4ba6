/*
 * Judges a folder by its probe first, then by its free space.
 */
#include "core/faults/storage_room.hpp"

namespace vorn {

std::optional<std::string> storage_problem(const FolderRoom& room) {
  if (room.probe_error) return room.probe_error;
  if (!has_room_for_changes(room.free_bytes)) {
    // free_bytes holds a value here, since an unknown amount passes the test. Division rounds
    // down: one byte short reads as 31 MB.
    constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
    return "only " + std::to_string(*room.free_bytes / kMiB) + " MB free, " +
           std::to_string(kMinimumFreeBytes / kMiB) + " MB needed";
  }
  return std::nullopt;
}

bool has_room_for_changes(std::optional<std::uint64_t> free_bytes) {
  return !free_bytes || *free_bytes >= kMinimumFreeBytes;
}

}  // namespace vorn
