/*
 * Checks how a display setting is sorted into one of three kinds, and which socket path comes with
 * it. Relative names and an empty setting are kGiven, absolute paths are kLetIn or kUnreachable,
 * and only kLetIn carries a path.
 */
#include "core/startup/wayland_socket.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vorn {
namespace {

using Kind = WaylandSocketAccess::Kind;

// Paths are normalised before they are judged: /tmp//compositor/./wayland-7 loses its extra parts,
// and /tmp/../proc/1/root/wayland-0 is unreachable because it folds to a path under /proc.
TEST(WaylandSocket, AbsoluteSocketsAreLetInWhereTheSandboxCanTakeThem) {
  const struct {
    const char* display;
    Kind kind;
    std::string path;
  } cases[] = {
      {"", Kind::kGiven, ""},           // unset: GTK and the sandbox take wayland-0
      {"wayland-0", Kind::kGiven, ""},  // the usual name in the runtime folder
      {"wayland-1", Kind::kGiven, ""},
      {"/run/user/1000/wayland-0", Kind::kLetIn, "/run/user/1000/wayland-0"},
      {"/tmp/compositor/wayland-7", Kind::kLetIn, "/tmp/compositor/wayland-7"},
      {"/tmp//compositor/./wayland-7", Kind::kLetIn, "/tmp/compositor/wayland-7"},
      {"/wayland-0", Kind::kLetIn, "/wayland-0"},
      {"/proc/self/root/run/wayland-0", Kind::kUnreachable, ""},
      {"/dev/shm/wayland-0", Kind::kUnreachable, ""},
      {"/sys/wayland-0", Kind::kUnreachable, ""},
      {"/tmp/../proc/1/root/wayland-0", Kind::kUnreachable, ""},
      {"/", Kind::kUnreachable, ""},
      {"/tmp/compositor/", Kind::kUnreachable, ""},  // a folder, not a socket
  };
  for (const auto& c : cases) {
    const WaylandSocketAccess access = wayland_socket_access(c.display);
    EXPECT_EQ(access.kind, c.kind) << c.display;
    EXPECT_EQ(access.path, c.path) << c.display;
  }
}

}  // namespace
}  // namespace vorn
