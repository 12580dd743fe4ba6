/*
 * Opens a path to the Wayland socket in WebKit's sandbox when the web processes need one, and
 * reports whether they can reach the display. A display that is not Wayland, or a build without
 * it, needs nothing and gives true.
 */
#include "gtk/startup/wayland_display_access.hpp"

#include "core/log_line.hpp"
#include "core/startup/wayland_socket.hpp"

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace vorn::gtk {

bool let_web_processes_reach_the_display([[maybe_unused]] WebKitWebContext* web_context) {
#ifdef GDK_WINDOWING_WAYLAND
  // GDK may run on X11 even where WAYLAND_DISPLAY is set, so the display in use decides first.
  if (!GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default())) return true;
  const char* display = g_getenv("WAYLAND_DISPLAY");
  // Without the variable there is no path to let in.
  if (display == nullptr) return true;
  const WaylandSocketAccess access = wayland_socket_access(display);
  switch (access.kind) {
    case WaylandSocketAccess::Kind::kGiven:
      return true;
    case WaylandSocketAccess::Kind::kLetIn:
      // Connecting needs no write access to the socket's folder.
      webkit_web_context_add_path_to_sandbox(web_context, access.path.c_str(), TRUE);
      return true;
    case WaylandSocketAccess::Kind::kUnreachable:
      log_line(
          "Vorn's web content cannot reach the Wayland display socket that WAYLAND_DISPLAY "
          "names (",
          LogPath(display),
          "): set WAYLAND_DISPLAY to the socket's name in XDG_RUNTIME_DIR (such as "
          "wayland-0), or to a path outside /dev, /proc and /sys.");
      return false;
  }
#endif
  return true;
}

}  // namespace vorn::gtk
