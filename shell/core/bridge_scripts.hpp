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

// Body of the function that the backend runs in the bridge world to deliver one event; `message`
// is a local variable holding the JSON text made by encode_event().
inline constexpr std::string_view kDeliverEventFunction =
    "window.dispatchEvent(new CustomEvent('vorn-bridge:event', {detail: message}));";

}  // namespace vorn
