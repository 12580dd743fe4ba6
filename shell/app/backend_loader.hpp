#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>

#include "core/startup/app_context.hpp"

namespace vorn {

// Entry point of the GTK backend library: runs the registered primary application until it
// exits and returns its exit status. It calls `first_page_started` once, when the window's first
// page has started loading: GTK, the web context and the page's web process have all started by
// then, and the process's start switches (start_switches.hpp) can go.
using BackendMain = int (*)(GApplication* app, AppContext* context, int argc, char** argv,
                            const std::function<void()>& first_page_started);
inline constexpr const char* kBackendEntryPoint = "vorn_backend_main";

// Loads the backend from beside the executable (build tree) or from its install folder.
// On failure returns nullptr and describes why in `error`.
BackendMain load_backend(std::string& error);

}  // namespace vorn
