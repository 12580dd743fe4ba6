#include "gtk/window/window_presenter.hpp"

#include <string>

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace vorn::gtk {

namespace {

std::string platform_string(GApplicationCommandLine* command_line, const char* key) {
  const GVariantPtr data(g_application_command_line_get_platform_data(command_line));
  if (!data) return {};
  const gchar* value = nullptr;
  std::string found;
  if (g_variant_lookup(data.get(), key, "&s", &value) && value != nullptr) found = value;
  return found;
}

void present(GtkWindow* window, const std::string& startup_id,
             [[maybe_unused]] const std::string& activation_token) {
  guint32 timestamp = GDK_CURRENT_TIME;
#ifdef GDK_WINDOWING_X11
  if (GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
      GDK_IS_X11_DISPLAY(display)) {
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
    if (!startup_id.empty()) {
      // Takes the launch time from the id ("..._TIME<n>"): the request then counts as the
      // user's own launch rather than the application pushing itself forward.
      gdk_x11_display_set_startup_notification_id(display, startup_id.c_str());
      timestamp = gdk_x11_display_get_user_time(display);
    }
    if (timestamp == GDK_CURRENT_TIME && surface != nullptr) {
      // A start from a terminal or a link handed over without an id is still the user's doing.
      timestamp = gdk_x11_get_server_time(surface);
    }
    gtk_window_deiconify(window);
    gtk_window_present_with_time(window, timestamp);
    if (!startup_id.empty()) gdk_notify_startup_complete_with_id(startup_id.c_str());
    return;
  }
#endif
#ifdef GDK_WINDOWING_WAYLAND
  if (GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
      GDK_IS_WAYLAND_DISPLAY(display)) {
    // The compositor activates the window only with a token from the launch. Launchers on GLib
    // before 2.76 (GTK 3's launch context among them) hand the token over as the startup id.
    const std::string& token = activation_token.empty() ? startup_id : activation_token;
    if (!token.empty()) gdk_wayland_display_set_startup_notification_id(display, token.c_str());
  }
#endif
  gtk_window_deiconify(window);
  gtk_window_present_with_time(window, timestamp);
}

}  // namespace

void present_for_command_line(GtkWindow* window, GApplicationCommandLine* command_line) {
  present(window, platform_string(command_line, "desktop-startup-id"),
          platform_string(command_line, "activation-token"));
}

void present_window(GtkWindow* window) { present(window, {}, {}); }

}  // namespace vorn::gtk
