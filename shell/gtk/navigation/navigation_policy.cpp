/*
 * Decides for each "decide-policy" signal of a view whether WebKit goes on, the system browser
 * takes over, or nothing happens. A navigation is judged when it is requested, and the response
 * for the top frame is judged again when it arrives. Clicks allowed at the first step are
 * remembered in the view's state, and the second step looks them up by address. Handlers return
 * FALSE to leave the decision to WebKit, and TRUE once they have ignored it themselves.
 */
#include "gtk/navigation/navigation_policy.hpp"

#include "core/navigation/navigation_rules.hpp"
#include "core/url/app_origin.hpp"
#include "core/url/url.hpp"
#include "gtk/faults/error_page.hpp"
#include "gtk/navigation/user_clicks.hpp"

namespace vorn::gtk {

namespace {

// WebKit does not tell which frame a navigation request is for, only which response becomes the
// top frame's document; what the user clicked is remembered in between (user_clicks.hpp), so that
// a click whose navigation lands elsewhere (redirects included) opens the browser there.
struct Policy {
  // Handed to both judgements, of requests and of responses, so that the two go by the same
  // origins.
  std::vector<std::string> window_origins;
  std::function<void(std::string)> open;
};

// Requests that are not HTTP may have no headers; a missing header block and a missing Referer
// both give empty text.
std::string referrer_of(WebKitURIRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  const char* referrer =
      headers != nullptr ? soup_message_headers_get_one(headers, "Referer") : nullptr;
  return referrer != nullptr ? referrer : "";
}

// The request is ignored in every case; what varies is whether the browser gets the address. A
// window opened by script is not of the link type, so it opens nothing even during a user gesture,
// and neither does a clicked "file:" link.
gboolean decide_new_window(WebKitPolicyDecision* decision, WebKitNavigationAction* action,
                           const char* uri, Policy& policy) {
  if (uri != nullptr &&
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
      webkit_navigation_action_is_user_gesture(action) && opens_in_browser(uri)) {
    policy.open(uri);
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean decide_navigation(WebKitWebView* view, WebKitPolicyDecision* decision,
                           WebKitNavigationAction* action, const char* uri, Policy& policy) {
  if (uri == nullptr) return FALSE;
  // Asked before the rules, so a retry from the error page is not judged as an ordinary
  // navigation. When it is taken, the navigation that carried it is dropped.
  if (take_error_page_retry(view, uri)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  const bool gesture = webkit_navigation_action_is_user_gesture(action) != FALSE;
  // The link type alone is not enough: without a user gesture the navigation does not count as a
  // click.
  const bool link_click = gesture && webkit_navigation_action_get_navigation_type(action) ==
                                         WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  const std::string referrer = referrer_of(webkit_navigation_action_get_request(action));
  const NavigationRequest request{uri, referrer, link_click};
  switch (judge_navigation(request, policy.window_origins, kAppOrigin)) {
    case NavigationVerdict::kAllow:
      // Redirects are remembered too, under their new address. If a clicked link to A redirects to
      // B, A is stored at the click and B at the redirect, so a response from B still counts as
      // the user's.
      if (link_click || (gesture && webkit_navigation_action_is_redirect(action))) {
        remember_user_click(view, uri);
      }
      return FALSE;  // WebKit's default: go on
    case NavigationVerdict::kOpenInBrowser:
      policy.open(uri);
      break;
    case NavigationVerdict::kRefuse:
      break;
  }
  // Reached for refusals and for addresses handed to the browser alike: in both cases the window
  // stays on its present page.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean decide_response(WebKitWebView* view, WebKitPolicyDecision* decision, Policy& policy) {
  auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  // Responses for frames, images, scripts and the like are not judged here.
  if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
  const char* uri =
      webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
  const std::string address = uri != nullptr ? uri : "";
  // Judges where the navigation really landed. The click lookup lets the rules tell a page the
  // user asked for from one that was reached without a click.
  switch (judge_top_frame_response(address, was_user_click(view, address), policy.window_origins)) {
    case NavigationVerdict::kAllow:
      return FALSE;
    case NavigationVerdict::kOpenInBrowser:
      policy.open(address);
      break;
    case NavigationVerdict::kRefuse:
      break;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean decide(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                gpointer data) {
  auto& policy = *static_cast<Policy*>(data);
  // Responses leave first, because the cast below holds only for the two navigation types.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return decide_response(view, decision, policy);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return decide_new_window(decision, action, uri, policy);
  }
  return decide_navigation(view, decision, action, uri, policy);
}

}  // namespace

bool opens_in_browser(const std::string& address) {
  const auto parsed = url::parse(address);
  if (!parsed) return false;
  const std::string scheme = parsed->protocol();
  // protocol() keeps its colon, so the names compared here have one too. An address that does not
  // parse, or has another scheme such as "file:", gives false.
  return scheme == "http:" || scheme == "https:" || scheme == "mailto:" || scheme == "tel:";
}

void install_navigation_policy(WebKitWebView* view, std::vector<std::string> window_origins,
                               std::function<void(std::string)> open) {
  // The policy belongs to the connection and is deleted with it, so `open` and all it captures
  // must stay usable as long as the view can ask.
  g_signal_connect_data(
      view, "decide-policy", G_CALLBACK(decide),
      new Policy{std::move(window_origins), std::move(open)},
      [](gpointer p, GClosure*) { delete static_cast<Policy*>(p); }, static_cast<GConnectFlags>(0));
  // A page asking for a window of its own gets none: "create" is left unhandled.
}

}  // namespace vorn::gtk
