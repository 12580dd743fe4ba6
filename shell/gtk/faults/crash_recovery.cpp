#include "gtk/faults/crash_recovery.hpp"

#include "core/faults/reload_budget.hpp"
#include "gtk/faults/error_page.hpp"

namespace vorn::gtk {

namespace {
void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  auto* budget = static_cast<ReloadBudget*>(data);
  if (budget->take(ReloadBudget::Clock::now())) {
    reload_page(view);
    return;
  }
  const char* uri = webkit_web_view_get_uri(view);
  show_error_page(view,
                  reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                      ? ErrorReason::kMemoryExceeded
                      : ErrorReason::kWebProcessCrashed,
                  uri != nullptr ? uri : "");
}
}  // namespace

void install_crash_recovery(WebKitWebView* view) {
  g_signal_connect_data(
      view, "web-process-terminated", G_CALLBACK(on_terminated),
      new ReloadBudget(kCrashReloadsAllowed, kCrashReloadWindow),
      [](gpointer p, GClosure*) { delete static_cast<ReloadBudget*>(p); },
      static_cast<GConnectFlags>(0));
}

}  // namespace vorn::gtk
