#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vorn {

// Which documents the window may show, as pure decisions; the backend asks at each step of a
// navigation. The window's origins are the application origin and the remote origin: only their
// pages stay in the window's top frame, and only they may frame or open the application's pages.

enum class NavigationVerdict {
  kAllow,          // let the navigation go on
  kOpenInBrowser,  // drop it and open its address in the default browser
  kRefuse,         // drop it
};

// What is known about a navigation when it is asked for, before it is known which frame it is
// for: where it goes, what started it, and the page that started it (the Referer, "" if none).
struct NavigationRequest {
  std::string_view target;
  std::string_view referrer;
  bool user_link_click = false;  // a link the user clicked
};

// A navigation request of any frame:
// - to a window origin: allowed, except to the application origin from a page of any other origin
//   (as far as its Referer shows: WebKit sends none to the application origin, so a framed page of
//   another origin that sends the top frame there on a user's click is not caught here);
// - a user's click on an http(s) link elsewhere, made on a page of a window origin: opened in the
//   default browser;
// - other http(s) addresses and the schemes that frames load in place (about:, data:, blob:):
//   allowed here, since a frame of another origin may load them; the response decides for the
//   top frame (judge_top_frame_response);
// - anything else: refused.
NavigationVerdict judge_navigation(const NavigationRequest& request,
                                   std::span<const std::string> window_origins,
                                   std::string_view app_origin);

// The response that is about to become the top frame's document, wherever redirects led: only a
// window origin stays; a page elsewhere that the user asked for by a click opens in the default
// browser; anything else is refused.
NavigationVerdict judge_top_frame_response(std::string_view address, bool user_link_click,
                                           std::span<const std::string> window_origins);

// Whether a document that has become the top frame's may stay there: only a page of a window
// origin does. Documents that no response decision is asked for (about:blank, reached by a link,
// a script or a refresh) end up in the top frame too; the backend replaces them.
bool top_frame_may_keep(std::string_view address, std::span<const std::string> window_origins);

}  // namespace vorn
