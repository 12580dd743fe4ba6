#pragma once

#include "gtk/webkit_compat.hpp"

namespace vorn::gtk {

// Brings `window` forward (un-minimised, raised, focused) for the command line of a second start
// or a delivered link. The startup id (X11) or activation token (Wayland) that the desktop gave
// that start, when it forwarded one, lets the request through focus-stealing prevention and ends
// the desktop's startup notification for it.
void present_for_command_line(GtkWindow* window, GApplicationCommandLine* command_line);

// The same for a request of the desktop that carries no id of its own, such as activating one of
// the application's notifications.
void present_window(GtkWindow* window);

}  // namespace vorn::gtk
