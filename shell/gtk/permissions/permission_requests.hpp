#pragma once

#include <optional>
#include <string>

#include "core/permissions/permission_policy.hpp"
#include "gtk/webkit_compat.hpp"

namespace vorn::gtk {

// Answers the web view's permission requests. Pages of the remote web application that ask for
// notifications, the location, the camera or the microphone get a native prompt naming the site
// and the permission; any other page, and any other kind of request, is denied unasked. The
// answer to notifications is kept per origin in the data folder and handed to WebKit at start,
// so the remote application is not asked again.
class PermissionRequests {
 public:
  // Test builds only: answers every prompt with `answer` once it is shown, and appends each
  // prompt's question as a line to `log`.
  struct TestHook {
    bool answer = false;
    std::string log;
  };

  PermissionRequests(std::string remote_origin, std::string decisions_file,
                     std::optional<TestHook> test_hook);
  PermissionRequests(const PermissionRequests&) = delete;
  PermissionRequests& operator=(const PermissionRequests&) = delete;

  // Hands WebKit the remembered notification decisions when it asks for them.
  void initialize(WebKitWebContext* context);
  void attach(WebKitWebView* view);

 private:
  struct Prompt;

  static gboolean on_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer self);
  static void on_initialize(WebKitWebContext* context, gpointer self);
  static void on_response(GtkDialog* dialog, gint response, gpointer prompt);
  void ask(WebKitWebView* view, WebKitPermissionRequest* request, PermissionKind kind);
  void remember_notifications(bool allowed);

  std::string remote_origin_;
  std::string decisions_file_;
  NotificationDecisions decisions_;
  std::optional<TestHook> test_hook_;
};

}  // namespace vorn::gtk
