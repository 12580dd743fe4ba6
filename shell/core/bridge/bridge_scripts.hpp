#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vorn {

// The isolated script world through which the native side delivers events; page scripts cannot
// see it.
inline constexpr std::string_view kBridgeWorld = "vorn-bridge";
// The name of the user messages that carry the page's calls from the web process to the view,
// and their answers back.
inline constexpr std::string_view kBridgeMessage = "vorn-bridge";

// The scripts are bridge/*.js, embedded when the build is configured; each function fills in the
// placeholders of one with JSON data.

// The page-world script (bridge/page_script.js) that defines the read-only global __NATIVE__
// (and, on the application origin only, the session key accessors): a function expression that
// the web-process module calls with post(text, done), its one way to the view.
std::string page_bridge_script(std::span<const std::string> bridge_origins,
                               std::string_view app_origin);

// The world script (bridge/world_script.js), which leaves in the bridge world the mark that
// event delivery uses and hands events on to the page-world script as DOM events whose details
// are JSON text.
std::string world_bridge_script(std::span<const std::string> bridge_origins);

// The frame guard (bridge/frame_guard.js): runs at document start in every frame of the
// application origin, in the bridge world; a page of the application origin framed by any page of
// another origin than `window_origins` (at any level) stops loading before any of its scripts
// runs.
std::string frame_guard_script(std::span<const std::string> window_origins);

// The name of the user messages that carry an event from the view to the web-process module,
// whose text is the JSON made by encode_event(). The module hands the text to the mark that the
// world script leaves in the bridge world of the document that the top frame shows when the
// message arrives, and does nothing where there is no such mark: the mark exists only in
// documents where the bridge was installed for one of its origins, so a foreign page, or a page
// that replaced a bridge page meanwhile, hears no event.
inline constexpr std::string_view kBridgeEventMessage = "vorn-bridge-event";
// The mark: a function of the bridge world's global object (bridge/world_script.js).
inline constexpr std::string_view kDeliverEventMark = "__vornDeliverEvent";

}  // namespace vorn
