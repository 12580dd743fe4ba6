#pragma once

#include "core/asset_table.hpp"
#include "webkit_compat.hpp"

namespace vorn::gtk {

// Serves the application origin from the embedded asset table.
void register_app_scheme(WebKitWebContext* context, const AssetTable& assets);

}  // namespace vorn::gtk
