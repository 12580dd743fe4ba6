#include "core/startup/wayland_socket.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vorn {
namespace {

using Kind = WaylandSocketAccess::Kind;

TEST(WaylandSocket, AbsoluteSocketsAreLetInWhereTheSandboxCanTakeThem) {
  const struct {
    const char* display;
    Kind kind;
    std::string path;
  } cases[] = {
      {"", Kind::given, ""},           // unset: GTK and the sandbox take wayland-0
      {"wayland-0", Kind::given, ""},  // the usual name in the runtime folder
      {"wayland-1", Kind::given, ""},
      {"/run/user/1000/wayland-0", Kind::let_in, "/run/user/1000/wayland-0"},
      {"/tmp/compositor/wayland-7", Kind::let_in, "/tmp/compositor/wayland-7"},
      {"/tmp//compositor/./wayland-7", Kind::let_in, "/tmp/compositor/wayland-7"},
      {"/wayland-0", Kind::let_in, "/wayland-0"},
      {"/proc/self/root/run/wayland-0", Kind::unreachable, ""},
      {"/dev/shm/wayland-0", Kind::unreachable, ""},
      {"/sys/wayland-0", Kind::unreachable, ""},
      {"/tmp/../proc/1/root/wayland-0", Kind::unreachable, ""},
      {"/", Kind::unreachable, ""},
      {"/tmp/compositor/", Kind::unreachable, ""},  // a folder, not a socket
  };
  for (const auto& c : cases) {
    const WaylandSocketAccess access = wayland_socket_access(c.display);
    EXPECT_EQ(access.kind, c.kind) << c.display;
    EXPECT_EQ(access.path, c.path) << c.display;
  }
}

}  // namespace
}  // namespace vorn
