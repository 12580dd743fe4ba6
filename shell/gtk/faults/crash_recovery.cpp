/*
 * A memory message from the web process makes on_message mark the shared Recovery and terminate
 * the process. The termination signal then brings on_terminated, which reads the mark to tell this
 * ending from others made through the API. It spends a reload from the budget or, with none left,
 * shows the error page.
 */
#include "gtk/faults/crash_recovery.hpp"

#include "core/faults/memory_watch.hpp"
#include "core/faults/reload_budget.hpp"
#include "gtk/faults/error_page.hpp"

namespace vorn::gtk {

namespace {
struct Recovery {
  ReloadBudget budget{kCrashReloadsAllowed, kCrashReloadWindow};
  // The view itself ended the process because the page bridge's module found it past the
  // memory ceiling: that ending is WebKit's "ended by the API", and means the memory limit.
  bool ending_for_memory = false;
};

void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* recovery = static_cast<Recovery*>(data);
  const bool for_memory =
      reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ||
      (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API && recovery->ending_for_memory);
  // reload_page() ends a stuck process this way and then starts its own load, so reacting here
  // would load twice and spend budget.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API && !for_memory) return;
  // Left set, the mark would make a later API ending count as a memory one and keep on_message
  // from ending the next process.
  recovery->ending_for_memory = false;
  if (recovery->budget.take(ReloadBudget::Clock::now())) {
    reload_page(view);
    return;
  }
  const char* uri = webkit_web_view_get_uri(view);
  show_error_page(view, for_memory ? ErrorReason::kMemoryExceeded : ErrorReason::kWebProcessCrashed,
                  uri != nullptr ? uri : "");
}

gboolean on_message(WebKitWebView* view, WebKitUserMessage* message, gpointer data) {
  if (kMemoryCeilingMessage != webkit_user_message_get_name(message)) return FALSE;
  auto* recovery = static_cast<Recovery*>(data);
  if (!recovery->ending_for_memory) {
    recovery->ending_for_memory = true;
    webkit_web_view_terminate_web_process(view);
  }
  return TRUE;
}
}  // namespace

void install_crash_recovery(WebKitWebView* view) {
  auto* recovery = new Recovery;
  g_signal_connect_data(
      view, "web-process-terminated", G_CALLBACK(on_terminated), recovery,
      [](gpointer p, GClosure*) { delete static_cast<Recovery*>(p); },
      static_cast<GConnectFlags>(0));
  // Borrows the state that the termination handler's closure deletes, so that handler must stay
  // connected as long as this one.
  g_signal_connect(view, "user-message-received", G_CALLBACK(on_message), recovery);
}

}  // namespace vorn::gtk
