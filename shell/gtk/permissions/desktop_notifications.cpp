/*
 * Turns WebKit's "show-notification" signal into a GNotification whose default action carries the
 * notification's id, and routes activations back through one action on the GApplication. The map
 * shown_ joins the two directions: on_show files the WebKit object under its id, on_activate looks
 * it up to tell the page, and on_closed takes it out. The callbacks get a bare pointer to this
 * object, so it has to outlive the views it is attached to.
 */
#include "gtk/permissions/desktop_notifications.hpp"

#include <string>

namespace vorn::gtk {

namespace {

constexpr const char* kActivateAction = "activate-notification";
constexpr const char* kIconName = "com.vorn.app";

// Sending and withdrawing must agree on this string, or on_closed withdraws nothing: id 7 gives
// "web-notification-7" both times. Sending again under a string in use replaces the earlier
// notification.
std::string desktop_id(std::uint64_t id) { return "web-notification-" + std::to_string(id); }

}  // namespace

DesktopNotifications::DesktopNotifications(GApplication* app, std::function<void()> present)
    : app_(app),
      present_(std::move(present)),
      action_(g_simple_action_new(kActivateAction, G_VARIANT_TYPE_UINT64)) {
  g_signal_connect(action_.get(), "activate", G_CALLBACK(on_activate), this);
  g_action_map_add_action(G_ACTION_MAP(app_), G_ACTION(action_.get()));
}

DesktopNotifications::~DesktopNotifications() {
  g_action_map_remove_action(G_ACTION_MAP(app_), kActivateAction);
  // Others may hold references to the action and the notifications, so handlers that carry this
  // pointer are cut before it goes stale.
  g_signal_handlers_disconnect_by_data(action_.get(), this);
  for (auto& [id, notification] : shown_) {
    g_signal_handlers_disconnect_by_data(notification.get(), this);
  }
}

void DesktopNotifications::attach(WebKitWebView* view) {
  g_signal_connect(view, "show-notification", G_CALLBACK(on_show), this);
}

gboolean DesktopNotifications::on_show(WebKitWebView*, WebKitNotification* notification,
                                       gpointer data) {
  auto* self = static_cast<DesktopNotifications*>(data);
  const std::uint64_t id = webkit_notification_get_id(notification);
  const gchar* title = webkit_notification_get_title(notification);
  const gchar* body = webkit_notification_get_body(notification);

  GObjectPtr<GNotification> shown(g_notification_new(title != nullptr ? title : ""));
  if (body != nullptr && *body != '\0') g_notification_set_body(shown.get(), body);
  GObjectPtr<GIcon> icon(g_themed_icon_new(kIconName));
  g_notification_set_icon(shown.get(), icon.get());
  // "app." selects the application's action group; the action itself is registered without the
  // prefix. The "t" target is a uint64, matching the action's parameter type.
  const std::string action = std::string("app.") + kActivateAction;
  g_notification_set_default_action_and_target(shown.get(), action.c_str(), "t",
                                               static_cast<guint64>(id));
  g_application_send_notification(self->app_, desktop_id(id).c_str(), shown.get());

  // An id already in the map keeps its entry, so "closed" is not connected a second time.
  const auto [kept, added] = self->shown_.try_emplace(id);
  if (added) {
    kept->second.reset(WEBKIT_NOTIFICATION(g_object_ref(notification)));
    g_signal_connect(notification, "closed", G_CALLBACK(on_closed), self);
  }
  // TRUE tells WebKit the notification has been handled.
  return TRUE;
}

void DesktopNotifications::on_closed(WebKitNotification* notification, gpointer data) {
  auto* self = static_cast<DesktopNotifications*>(data);
  const std::uint64_t id = webkit_notification_get_id(notification);
  g_application_withdraw_notification(self->app_, desktop_id(id).c_str());
  const auto found = self->shown_.find(id);
  if (found == self->shown_.end()) return;
  g_signal_handlers_disconnect_by_data(found->second.get(), self);
  self->shown_.erase(found);
}

void DesktopNotifications::on_activate(GSimpleAction*, GVariant* parameter, gpointer data) {
  auto* self = static_cast<DesktopNotifications*>(data);
  // The window comes forward even if the id is no longer in shown_, as after the page closed the
  // notification.
  self->present_();
  if (parameter == nullptr) return;
  const auto found = self->shown_.find(g_variant_get_uint64(parameter));
  if (found != self->shown_.end()) webkit_notification_clicked(found->second.get());
}

}  // namespace vorn::gtk
