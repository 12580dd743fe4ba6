#pragma once

#include "core/startup/app_context.hpp"
#include "gtk/webkit_compat.hpp"

namespace vorn::gtk {

// Serves the application origin from the embedded asset table, or in a build with live pages
// from the page folders on disk. `app` must outlive the web context.
void register_app_scheme(WebKitWebContext* context, const AppContext& app);

}  // namespace vorn::gtk
