#pragma once

#include <functional>
#include <optional>
#include <string>

#include "gtk/webkit_compat.hpp"

namespace vorn::gtk {

// Asks where to save a download; calls `done` with a file path, or with nothing when the user
// declines. `window` is the dialog's parent.
using SaveLocationChooser =
    std::function<void(GtkWindow* window, const std::string& suggested_name,
                       std::function<void(std::optional<std::string> path)> done)>;

// Nothing is written to disk without the user: a download goes on only when it comes from the
// remote origin, was started there by the user's click on a link, and the user then picks where
// to save it; every other download is cancelled before anything is written.
void install_download_policy(WebKitWebContext* context, std::string remote_origin,
                             SaveLocationChooser choose);

// The desktop's native save dialog (GtkFileChooserNative).
SaveLocationChooser native_save_dialog();

// Test builds only: answers every save dialog with `folder`/suggested name, without showing one.
SaveLocationChooser save_into_folder(std::string folder);

}  // namespace vorn::gtk
