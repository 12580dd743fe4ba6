#pragma once

#include <gio/gio.h>

namespace vorn {

// A GApplication that hands the running instance, with every forwarded command line, the
// startup notification id (X11) or activation token (Wayland) the desktop gave this process.
// The running instance needs it to bring its window forward past focus-stealing prevention.
GApplication* new_forwarding_application(const char* application_id, GApplicationFlags flags);

}  // namespace vorn
