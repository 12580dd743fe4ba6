/*
 * Answers a view's "decide-policy" signal for navigations and new windows. A retry from the error
 * page is taken first and its navigation dropped; after that, plain navigations are left to WebKit
 * by returning FALSE. New windows are refused, and a link the user clicked to open one goes to the
 * `open` callback if its scheme is accepted.
 */
#include "navigation_policy.hpp"

#include "core/url/url.hpp"
#include "error_page.hpp"

namespace vorn::gtk {

namespace {
using Opener = std::function<void(std::string)>;

gboolean decide(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                gpointer data) {
  // A response decision is not a navigation decision, so it must leave before the cast below.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri != nullptr && take_error_page_retry(view, uri)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
  if (uri != nullptr &&
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
      webkit_navigation_action_is_user_gesture(action) && opens_in_browser(uri)) {
    (*static_cast<Opener*>(data))(uri);
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}
}  // namespace

bool opens_in_browser(const std::string& address) {
  const auto parsed = url::parse(address);
  if (!parsed) return false;
  // The scheme comes with its colon, as in "mailto:".
  const std::string scheme = parsed->protocol();
  return scheme == "http:" || scheme == "https:" || scheme == "mailto:" || scheme == "tel:";
}

void install_navigation_policy(WebKitWebView* view, std::function<void(std::string)> open) {
  // The connection owns the heap copy of `open` and deletes it when the handler goes.
  g_signal_connect_data(
      view, "decide-policy", G_CALLBACK(decide), new Opener(std::move(open)),
      [](gpointer p, GClosure*) { delete static_cast<Opener*>(p); }, static_cast<GConnectFlags>(0));
  // A page asking for a window of its own gets none: "create" is left unhandled.
}

}  // namespace vorn::gtk
