#pragma once

#include <string>
#include <string_view>

namespace vorn {

// How WebKit's sandboxed web process reaches the Wayland display that WAYLAND_DISPLAY names.
// The sandbox lets in the socket of a name relative to the runtime folder, as sessions set it. A
// socket named by an absolute path (which Wayland allows, anywhere) is left out and has to be let
// in by its path, except under the system folders that the sandbox never lets in whole, where
// the web process cannot reach it at all.
struct WaylandSocketAccess {
  enum class Kind { kGiven, kLetIn, kUnreachable };
  Kind kind = Kind::kGiven;
  std::string path;  // the socket to let in, for kLetIn
};

WaylandSocketAccess wayland_socket_access(std::string_view display);

}  // namespace vorn
