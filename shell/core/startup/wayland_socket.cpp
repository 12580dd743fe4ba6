/*
 * Sorts a display name by its leading slash, then judges an absolute path by its first folder
 * after normalising.
 */
#include "core/startup/wayland_socket.hpp"

#include <array>
#include <filesystem>

namespace vorn {

WaylandSocketAccess wayland_socket_access(std::string_view display) {
  if (!display.starts_with('/')) return {};
  // Dots are resolved before the folder check, so "/run/../dev/x" counts as "/dev/x".
  const std::filesystem::path path = std::filesystem::path(display).lexically_normal();
  constexpr std::array<std::string_view, 3> kNeverLetIn = {"dev", "proc", "sys"};
  auto part = path.begin();
  ++part;  // past the root
  // "/" and "/run/" name no socket file.
  if (part == path.end() || path.filename().empty())
    return {WaylandSocketAccess::Kind::kUnreachable, {}};
  for (std::string_view folder : kNeverLetIn) {
    if (part->native() == folder) return {WaylandSocketAccess::Kind::kUnreachable, {}};
  }
  return {WaylandSocketAccess::Kind::kLetIn, path.native()};
}

}  // namespace vorn
