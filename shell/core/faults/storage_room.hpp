#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vorn {

// What the website data needs of a folder's file system before a run may keep anything there:
// a probe of kProbeBytes made durable, and kMinimumFreeBytes left for an unprivileged user.
inline constexpr std::uint64_t kProbeBytes = std::uint64_t{1} << 20;
inline constexpr std::uint64_t kMinimumFreeBytes = std::uint64_t{32} << 20;

// What was found in one folder: the system's words for why the probe could not be written and
// made durable (nothing when it could), and the bytes free for an unprivileged user (nothing when
// the file system would not say).
struct FolderRoom {
  std::optional<std::string> probe_error;
  std::optional<std::uint64_t> free_bytes;
};

// Why storage cannot be kept in the folder, in words for a log line, or nothing when it can. A
// file system that does not say how much is free is taken at its probe's word.
std::optional<std::string> storage_problem(const FolderRoom& room);

// Whether changes written now can still be kept: the free-space half of the test above, which a
// running window makes at each page load.
bool has_room_for_changes(std::optional<std::uint64_t> free_bytes);

}  // namespace vorn
