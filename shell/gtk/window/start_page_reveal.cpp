#include "gtk/window/start_page_reveal.hpp"

#include <utility>

#include "core/window/start_page_reveal.hpp"

namespace vorn::gtk {

namespace {
struct RevealState {
  WebKitWebView* view;
  StartPageReveal reveal;
  guint grace_source = 0;
};

gboolean on_grace_elapsed(gpointer data);

void apply(RevealState& state, StartPageReveal::Action action) {
  switch (action) {
    case StartPageReveal::Action::kNone:
      break;
    case StartPageReveal::Action::kReveal:
      if (state.grace_source != 0) g_source_remove(std::exchange(state.grace_source, 0));
      // Mapped along with the window from now on: the page is shown and painted.
      gtk_widget_set_child_visible(GTK_WIDGET(state.view), TRUE);
      break;
    case StartPageReveal::Action::kStartGrace:
      if (state.grace_source == 0) {
        state.grace_source =
            g_timeout_add(StartPageReveal::kGraceMilliseconds, on_grace_elapsed, &state);
      }
      break;
  }
}

gboolean on_grace_elapsed(gpointer data) {
  auto& state = *static_cast<RevealState*>(data);
  state.grace_source = 0;
  apply(state, state.reveal.on_grace_elapsed());
  return G_SOURCE_REMOVE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto& state = *static_cast<RevealState*>(data);
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      apply(state, state.reveal.on_load_started());
      break;
    case WEBKIT_LOAD_COMMITTED:
      apply(state, state.reveal.on_load_committed());
      break;
    case WEBKIT_LOAD_FINISHED:
      apply(state, state.reveal.on_load_finished());
      break;
    case WEBKIT_LOAD_REDIRECTED:
      break;
  }
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer data) {
  auto& state = *static_cast<RevealState*>(data);
  apply(state, state.reveal.on_load_failed(
                   g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)));
  return FALSE;  // the failure is handled elsewhere
}

gboolean on_tls_errors(WebKitWebView*, gchar*, GTlsCertificate*, GTlsCertificateFlags,
                       gpointer data) {
  auto& state = *static_cast<RevealState*>(data);
  apply(state, state.reveal.on_load_failed(false));
  return FALSE;
}

void on_web_process_ended(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  auto& state = *static_cast<RevealState*>(data);
  apply(state, state.reveal.on_web_process_ended());
}
}  // namespace

void install_start_page_reveal(WebKitWebView* view) {
  auto* state = new RevealState{view, {}, 0};
  g_object_set_data_full(G_OBJECT(view), "vorn-start-page-reveal", state, [](gpointer data) {
    auto* ending = static_cast<RevealState*>(data);
    if (ending->grace_source != 0) g_source_remove(ending->grace_source);
    delete ending;
  });
  // Allocated but not mapped when the window is shown.
  gtk_widget_set_child_visible(GTK_WIDGET(view), FALSE);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), state);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), state);
  g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_errors), state);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_ended), state);
}

}  // namespace vorn::gtk
