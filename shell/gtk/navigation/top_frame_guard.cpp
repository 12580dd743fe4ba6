#include "gtk/navigation/top_frame_guard.hpp"

#include <optional>

#include "core/faults/reload_budget.hpp"
#include "core/navigation/navigation_rules.hpp"
#include "core/navigation/restricted_port.hpp"
#include "gtk/faults/error_page.hpp"
#include "gtk/view_state.hpp"

namespace vorn::gtk {

namespace {

using Guard = TopFrameGuard;

Guard* guard_of(WebKitWebView* view) {
  std::optional<Guard>& guard = view_state(view).top_frame_guard;
  return guard.has_value() ? &guard.value() : nullptr;
}

bool shows_foreign_document(WebKitWebView* view, const Guard& guard) {
  const char* address = webkit_web_view_get_uri(view);
  return !top_frame_may_keep(address != nullptr ? address : "", guard.window_origins);
}

// Run from an idle callback: a load started inside a load signal would cut the signal's own
// load short.
gboolean send_home(gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  Guard* guard = guard_of(view);
  if (guard == nullptr || !shows_foreign_document(view, *guard)) return G_SOURCE_REMOVE;
  // WebKit ends a load of a port that it never connects to on an empty document, without a
  // failure.
  if (has_restricted_port(guard->started)) {
    show_error_page(view, ErrorReason::kRestrictedPort, guard->started);
  } else if (guard->budget.take(ReloadBudget::Clock::now())) {
    webkit_web_view_load_uri(view, guard->home.c_str());
  } else {
    show_error_page(view, ErrorReason::kPageRefused, guard->home);
  }
  return G_SOURCE_REMOVE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer /*data*/) {
  Guard* guard = guard_of(view);
  if (guard == nullptr) return;
  if (event == WEBKIT_LOAD_STARTED) {
    const char* address = webkit_web_view_get_uri(view);
    guard->started = address != nullptr ? address : "";
  }
  if (event != WEBKIT_LOAD_COMMITTED || !shows_foreign_document(view, *guard)) return;
  g_idle_add_full(G_PRIORITY_DEFAULT, send_home, g_object_ref(view), g_object_unref);
}

bool is_web_address(const char* address) {
  return address != nullptr &&
         (g_str_has_prefix(address, "https://") || g_str_has_prefix(address, "http://"));
}

// A load that was stopped, replaced, or dropped by the window's own policy is no failure.
bool is_dropped(const GError* error) {
  return (error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED) ||
         (error->domain == WEBKIT_POLICY_ERROR &&
          error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
         error->domain == WEBKIT_DOWNLOAD_ERROR;
}

gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent /*event*/, const char* failing_uri,
                        GError* error, gpointer /*data*/) {
  // Failures of web addresses are the load failure pages' (load_failure_pages.hpp).
  Guard* guard = guard_of(view);
  if (guard == nullptr || is_web_address(failing_uri) || is_dropped(error)) return FALSE;
  show_error_page(view, ErrorReason::kPageRefused, guard->home);
  return TRUE;
}

}  // namespace

void install_top_frame_guard(WebKitWebView* view, std::vector<std::string> window_origins,
                             std::string home) {
  view_state(view).top_frame_guard.emplace(std::move(window_origins), std::move(home));
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
}

bool reloads_home(WebKitWebView* view) {
  const Guard* guard = guard_of(view);
  return guard != nullptr && shows_foreign_document(view, *guard);
}

void load_home(WebKitWebView* view) {
  if (const Guard* guard = guard_of(view)) webkit_web_view_load_uri(view, guard->home.c_str());
}

}  // namespace vorn::gtk
