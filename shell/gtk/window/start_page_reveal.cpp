/*
 * Keeps the web view hidden inside its window until the start page may be seen. WebKit's load,
 * failure and process signals are passed to the view's StartPageReveal, and apply() carries out
 * the action it returns: nothing, reveal the view, or start a grace timer whose end is reported
 * back the same way. The state belongs to the view, so the handlers need no data of their own.
 */
#include "gtk/window/start_page_reveal.hpp"

#include <utility>

#include "core/window/start_page_reveal.hpp"
#include "gtk/view_state.hpp"

namespace vorn::gtk {

namespace {
gboolean on_grace_elapsed(gpointer data);

StartPageReveal& reveal_of(WebKitWebView* view) { return view_state(view).start_page_reveal; }

void apply(WebKitWebView* view, StartPageReveal::Action action) {
  ViewState& state = view_state(view);
  switch (action) {
    case StartPageReveal::Action::kNone:
      break;
    case StartPageReveal::Action::kReveal:
      state.reveal_grace.remove();
      // Mapped along with the window from now on: the page is shown and painted.
      gtk_widget_set_child_visible(GTK_WIDGET(view), TRUE);
      break;
    case StartPageReveal::Action::kStartGrace:
      // The source ends with the view's state, so the view it is given outlives it.
      if (!state.reveal_grace.active()) {
        // A timer already running is left alone, so repeated requests do not push the reveal
        // further back.
        state.reveal_grace.set(
            g_timeout_add(StartPageReveal::kGraceMilliseconds, on_grace_elapsed, view));
      }
      break;
  }
}

gboolean on_grace_elapsed(gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  // Recorded before apply(), which may remove or test the timer: this source is still being
  // dispatched and ends itself through G_SOURCE_REMOVE.
  view_state(view).reveal_grace.ended();
  apply(view, reveal_of(view).on_grace_elapsed());
  return G_SOURCE_REMOVE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer /*data*/) {
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      apply(view, reveal_of(view).on_load_started());
      break;
    case WEBKIT_LOAD_COMMITTED:
      apply(view, reveal_of(view).on_load_committed());
      break;
    case WEBKIT_LOAD_FINISHED:
      apply(view, reveal_of(view).on_load_finished());
      break;
    case WEBKIT_LOAD_REDIRECTED:
      break;
  }
}

gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent, gchar*, GError* error,
                        gpointer /*data*/) {
  // A load that was stopped or replaced by another also arrives as a failure, so the two cases are
  // told apart for StartPageReveal.
  const bool cancelled =
      g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) != FALSE;
  apply(view, reveal_of(view).on_load_failed(cancelled));
  return FALSE;  // the failure is handled elsewhere
}

gboolean on_tls_errors(WebKitWebView* view, gchar*, GTlsCertificate*, GTlsCertificateFlags,
                       gpointer /*data*/) {
  // A certificate failure has its own signal and is passed on as a real failure, not a cancelled
  // one. FALSE leaves the error to other handlers.
  apply(view, reveal_of(view).on_load_failed(false));
  return FALSE;
}

void on_web_process_ended(WebKitWebView* view, WebKitWebProcessTerminationReason,
                          gpointer /*data*/) {
  apply(view, reveal_of(view).on_web_process_ended());
}
}  // namespace

void install_start_page_reveal(WebKitWebView* view) {
  // Allocated but not mapped when the window is shown.
  gtk_widget_set_child_visible(GTK_WIDGET(view), FALSE);
  // Connect before the first load begins, or its early events are missed.
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
  g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_errors), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_ended), nullptr);
}

}  // namespace vorn::gtk
