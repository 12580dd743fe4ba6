#include "gtk/faults/load_failure_pages.hpp"

#include <string>
#include <utility>

#include "core/faults/load_failure.hpp"
#include "core/url/url.hpp"
#include "gtk/faults/error_page.hpp"
#include "gtk/view_state.hpp"

namespace vorn::gtk {

namespace {

// WebKit sets no deadline on a load: a server that takes the connection and never answers would
// leave the window blank for ever. A page whose answer has not begun by then is given up.
constexpr guint kAnswerTimeoutSeconds = 30;
// How many times one load is started again before its deadline, against a network process that
// gives connections up at once.
constexpr int kMaxRetries = 5;

bool is_web_address(const char* address) {
  if (address == nullptr) return false;
  const auto parsed = url::parse(address);
  return parsed && (parsed->protocol() == "https:" || parsed->protocol() == "http:");
}

LoadFailure failure_of(const GError* error) {
  if (error->domain == G_RESOLVER_ERROR) return LoadFailure::kHostNotFound;
  if (error->domain == G_TLS_ERROR) return LoadFailure::kUntrustedCertificate;
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_CANCELLED:
        // Not a stopped or replaced load, which ends with WebKit's own error (below): the network
        // process gave up a connection that did not open in time, and the load that waited for it
        // ended with it. WebKit gives up a connection that it opens ahead of a load after some
        // ten seconds, and it opens one for each load the application starts (the start page's
        // hand-over waits for the one opened with the window). Before the load's own deadline
        // the load is started again (see on_load_failed).
        return LoadFailure::kTimedOut;
      case G_IO_ERROR_CONNECTION_REFUSED:
        return LoadFailure::kConnectionRefused;
      case G_IO_ERROR_TIMED_OUT:
        return LoadFailure::kTimedOut;
      case G_IO_ERROR_NETWORK_UNREACHABLE:
      case G_IO_ERROR_HOST_UNREACHABLE:
        return LoadFailure::kNetworkUnreachable;
      default:
        return LoadFailure::kOther;
    }
  }
  // WebKit never connects to some ports (those of other services that a page could abuse).
  if (error->domain == WEBKIT_POLICY_ERROR &&
      error->code == WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT) {
    return LoadFailure::kRestrictedPort;
  }
  // WebKit's own errors: a stopped or replaced load, a navigation a policy dropped, a response
  // turned into a download, or content it does not show. None of them is the server's failure.
  if ((error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED) ||
      error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_DOWNLOAD_ERROR ||
      error->domain == WEBKIT_PLUGIN_ERROR) {
    return LoadFailure::kCancelled;
  }
  return LoadFailure::kOther;
}

bool network_available() {
  return g_network_monitor_get_network_available(g_network_monitor_get_default()) != FALSE;
}

void stop_answer_timer(WebKitWebView* view) { view_state(view).answer_timer.reset(); }

gboolean on_answer_timeout(gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  view_state(view).answer_timer->source.ended();  // this callback ends the source
  stop_answer_timer(view);
  // A load that a page started shows its address only once it commits; the main resource has it
  // from the start.
  WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
  const char* pending = resource != nullptr ? webkit_web_resource_get_uri(resource) : nullptr;
  if (!is_web_address(pending)) return G_SOURCE_REMOVE;
  const std::string address = pending;
  if (const auto reason = error_reason_for(LoadFailure::kTimedOut, address, network_available())) {
    show_error_page(view, *reason, address);  // which stops the load that hangs
  }
  return G_SOURCE_REMOVE;
}

// The source ends with the view's state, so the view it is given outlives it.
void start_answer_timer(WebKitWebView* view) {
  view_state(view).answer_timer.emplace().source.set(
      g_timeout_add_seconds(kAnswerTimeoutSeconds, on_answer_timeout, view));
}

// A connection that the network process gave up before the load's deadline is no answer from the
// server: the load starts again and waits out the rest of the 30 s that every load gets. Only
// until a web page has loaded in the window, which covers the start page's hand-over and the
// error page's Retry, both plain requests for an address: a form sent later is never sent again.
bool retry_before_deadline(WebKitWebView* view, const char* failing_uri, const GError* error) {
  ViewState& state = view_state(view);
  auto& timer = state.answer_timer;
  if (!timer || !timer->source.active() || timer->retries >= kMaxRetries || state.web_page_loaded ||
      !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) || !is_web_address(failing_uri)) {
    return false;
  }
  ++timer->retries;
  state.retrying_load = true;
  webkit_web_view_load_uri(view, failing_uri);
  return true;
}

gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent /*event*/, const char* failing_uri,
                        GError* error, gpointer /*data*/) {
  if (retry_before_deadline(view, failing_uri, error)) return TRUE;
  stop_answer_timer(view);
  if (!is_web_address(failing_uri)) return FALSE;
  const auto reason = error_reason_for(failure_of(error), failing_uri, network_available());
  if (!reason) return FALSE;
  show_error_page(view, *reason, failing_uri);
  return TRUE;
}

gboolean on_tls_errors(WebKitWebView* view, const char* failing_uri,
                       GTlsCertificate* /*certificate*/, GTlsCertificateFlags /*errors*/,
                       gpointer /*data*/) {
  stop_answer_timer(view);
  show_error_page(view, ErrorReason::kUntrustedCertificate,
                  failing_uri != nullptr ? failing_uri : "");
  return TRUE;
}

gboolean show_server_error_later(gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  auto& address = view_state(view).server_error_address;
  if (address) show_error_page(view, ErrorReason::kServerError, *address);
  address.reset();
  return G_SOURCE_REMOVE;
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer /*data*/) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  if (!webkit_response_policy_decision_is_main_frame_main_resource(response_decision)) return FALSE;
  if (view_state(view).web_page_loaded) return FALSE;
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(response_decision);
  const char* address = webkit_uri_response_get_uri(response);
  if (!is_web_address(address) ||
      !is_server_failure_status(static_cast<int>(webkit_uri_response_get_status_code(response)))) {
    return FALSE;
  }
  webkit_policy_decision_ignore(decision);
  view_state(view).server_error_address = address;
  // Shown from an idle callback: a load started inside the decision would cut it short.
  g_idle_add_full(G_PRIORITY_DEFAULT, show_server_error_later, g_object_ref(view), g_object_unref);
  return TRUE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer /*data*/) {
  const char* address = webkit_web_view_get_uri(view);
  ViewState& state = view_state(view);
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      // A load started again keeps the deadline of the one it stands in for.
      if (std::exchange(state.retrying_load, false) && state.answer_timer) break;
      stop_answer_timer(view);
      start_answer_timer(view);
      break;
    case WEBKIT_LOAD_REDIRECTED:
      break;
    case WEBKIT_LOAD_COMMITTED:
      stop_answer_timer(view);
      if (is_web_address(address)) state.web_page_loaded = true;
      break;
    case WEBKIT_LOAD_FINISHED:
      // The end of a load given up early that is being started again keeps the deadline.
      if (!state.retrying_load) stop_answer_timer(view);
      break;
  }
}

void on_network_changed(GNetworkMonitor* /*monitor*/, gboolean available, gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  const auto reason = shown_error_reason(view);
  if (available && reason && retries_when_network_returns(*reason)) reload_page(view);
}

}  // namespace

void install_load_failure_pages(WebKitWebView* view) {
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
  g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_errors), nullptr);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  // Disconnected when the view goes: the monitor lives as long as the process.
  g_signal_connect_object(g_network_monitor_get_default(), "network-changed",
                          G_CALLBACK(on_network_changed), view, static_cast<GConnectFlags>(0));
}

}  // namespace vorn::gtk
