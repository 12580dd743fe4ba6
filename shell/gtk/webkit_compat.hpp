#pragma once

// The one place that includes GTK and WebKit; the owning handles for their objects are GLib's
// (glib_handles.hpp), with those for WebKit's own boxed types here.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "gtk/glib_handles.hpp"

namespace vorn::gtk {

using UserScriptPtr = std::unique_ptr<WebKitUserScript, FreeWith<webkit_user_script_unref>>;
using ApplicationInfoPtr =
    std::unique_ptr<WebKitApplicationInfo, FreeWith<webkit_application_info_unref>>;
using MemoryPressureSettingsPtr =
    std::unique_ptr<WebKitMemoryPressureSettings, FreeWith<webkit_memory_pressure_settings_free>>;

}  // namespace vorn::gtk
