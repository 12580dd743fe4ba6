#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vorn {

// The isolated script world that holds the bridge's message handler; page scripts cannot see it.
inline constexpr std::string_view kBridgeWorld = "vorn-bridge";
inline constexpr std::string_view kBridgeHandler = "vorn";

// The page-world script that defines the read-only global __NATIVE__ (and, on the application
// origin only, the session key accessor). It talks to the world script through DOM events whose
// details are JSON text.
std::string page_bridge_script(std::span<const std::string> bridge_origins,
                               std::string_view app_origin);

// The world script that relays between the page-world script and the native handler. It stamps
// each call with the origin of the document it runs in.
std::string world_bridge_script(std::span<const std::string> bridge_origins);

// Runs at document start in every frame of the application origin, in the bridge world: a page of
// the application origin framed by any page of another origin than `window_origins` (at any
// level) stops loading before any of its scripts runs.
std::string frame_guard_script(std::span<const std::string> window_origins);

// Body of the function that the backend runs in the bridge world to deliver one event; `message`
// is a local variable holding the JSON text made by encode_event(). It runs in whatever document
// the view shows when it runs, so it delivers only through the mark that the world script leaves
// in its own world, which exists only in documents where the bridge was installed for one of its
// origins. Elsewhere (a foreign page, or a page that replaced a bridge page meanwhile) it does
// nothing: no event is raised that such a page could hear.
inline constexpr std::string_view kDeliverEventFunction =
    "if (typeof __vornDeliverEvent === 'function') __vornDeliverEvent(message);";

}  // namespace vorn
