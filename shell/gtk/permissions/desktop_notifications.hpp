#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "gtk/webkit_compat.hpp"

namespace vorn::gtk {

// Shows the pages' web notifications on the desktop through GIO (GNotification), so they
// appear under Vorn's name and icon. Activating one brings the window forward and tells the page,
// which gets the notification's "click" event; a notification the page closes is withdrawn.
class DesktopNotifications {
 public:
  DesktopNotifications(GApplication* app, std::function<void()> present);
  ~DesktopNotifications();
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;

  void attach(WebKitWebView* view);

 private:
  static gboolean on_show(WebKitWebView* view, WebKitNotification* notification, gpointer self);
  static void on_closed(WebKitNotification* notification, gpointer self);
  static void on_activate(GSimpleAction* action, GVariant* parameter, gpointer self);

  GApplication* app_;
  std::function<void()> present_;
  GObjectPtr<GSimpleAction> action_;
  std::map<std::uint64_t, GObjectPtr<WebKitNotification>> shown_;
};

}  // namespace vorn::gtk
