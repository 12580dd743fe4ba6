#pragma once

#include <webkit2/webkit2.h>

namespace vorn::gtk {

// Lets the sandboxed web processes of `web_context` reach the Wayland display that the window
// is on, where WAYLAND_DISPLAY names its socket by an absolute path. Gives false, having said why
// on stderr, when they cannot reach it: a web process then could not start and would take the
// whole application down with it. Call before the first web process starts.
bool let_web_processes_reach_the_display(WebKitWebContext* web_context);

}  // namespace vorn::gtk
