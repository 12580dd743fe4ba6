#include "gtk/faults/unresponsive_notice.hpp"

#include "gtk/faults/error_page.hpp"

namespace vorn::gtk {

namespace {
enum Response { kWait = 1, kReload = 2 };

// After Wait, how long the page has to answer again before the notice comes back.
constexpr guint kWaitSeconds = 10;

// What a notice keeps: its view, and the pending look after Wait. It lives as long as the bar.
struct NoticeState {
  WebKitWebView* view = nullptr;
  guint look_again = 0;

  NoticeState() = default;
  NoticeState(const NoticeState&) = delete;
  NoticeState& operator=(const NoticeState&) = delete;
  ~NoticeState() { cancel_look_again(); }

  void cancel_look_again() {
    if (look_again != 0) g_source_remove(look_again);
    look_again = 0;
  }
};

constexpr const char* kStateKey = "vorn-unresponsive-notice";

NoticeState* state_of(GtkWidget* bar) {
  return static_cast<NoticeState*>(g_object_get_data(G_OBJECT(bar), kStateKey));
}

void show_while_unresponsive(GtkWidget* bar) {
  if (webkit_web_view_get_is_web_process_responsive(state_of(bar)->view)) {
    gtk_widget_hide(bar);
  } else {
    gtk_widget_show(bar);
  }
}

void on_responsiveness(WebKitWebView*, GParamSpec*, gpointer data) {
  GtkWidget* bar = GTK_WIDGET(data);
  state_of(bar)->cancel_look_again();
  show_while_unresponsive(bar);
}

void on_response(GtkInfoBar* bar, gint response, gpointer) {
  NoticeState* state = state_of(GTK_WIDGET(bar));
  state->cancel_look_again();
  gtk_widget_hide(GTK_WIDGET(bar));
  if (response == kWait) {
    state->look_again = g_timeout_add_seconds(
        kWaitSeconds,
        [](gpointer data) -> gboolean {
          GtkWidget* widget = GTK_WIDGET(data);
          state_of(widget)->look_again = 0;
          show_while_unresponsive(widget);
          return G_SOURCE_REMOVE;
        },
        bar);
    return;
  }
  if (response == kReload) reload_page(state->view);  // which ends the stuck process first
}
}  // namespace

GtkWidget* make_unresponsive_notice(WebKitWebView* view) {
  GtkWidget* bar = gtk_info_bar_new_with_buttons("_Wait", kWait, "_Reload", kReload, nullptr);
  gtk_info_bar_set_message_type(GTK_INFO_BAR(bar), GTK_MESSAGE_WARNING);
  gtk_widget_set_name(bar, "unresponsive-notice");
  GtkWidget* label = gtk_label_new("The page is not responding");
  gtk_label_set_xalign(GTK_LABEL(label), 0.0F);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar))), label);

  auto* state = new NoticeState;
  state->view = view;
  g_object_set_data_full(G_OBJECT(bar), kStateKey, state,
                         [](gpointer p) { delete static_cast<NoticeState*>(p); });

  gtk_widget_show_all(bar);
  gtk_widget_hide(bar);
  gtk_widget_set_no_show_all(bar, TRUE);

  g_signal_connect(bar, "response", G_CALLBACK(on_response), nullptr);
  // The bar and the view live in the same window; the handler goes with whichever goes first.
  g_signal_connect_object(view, "notify::is-web-process-responsive", G_CALLBACK(on_responsiveness),
                          bar, static_cast<GConnectFlags>(0));
  return bar;
}

}  // namespace vorn::gtk
