#pragma once

#include <gio/gio.h>

#include <string>

namespace vorn {

// Keeps the primary instance reachable on the session bus. Losing the bus (a desktop session
// restarting it, a crash of the bus daemon) does not end the process; once a bus is there again,
// the instance joins it, serves the same application interface as before and takes its name
// back, so that later second starts forward to it. A primary that started without a bus joins
// one the same way when it appears.
class SessionBusKeeper {
 public:
  explicit SessionBusKeeper(GApplication* app);
  ~SessionBusKeeper();
  SessionBusKeeper(const SessionBusKeeper&) = delete;
  SessionBusKeeper& operator=(const SessionBusKeeper&) = delete;

 private:
  static void on_closed(const GDBusConnection* connection, gboolean remote_peer_vanished,
                        GError* error, gpointer self);
  static void on_connected(GObject* source, GAsyncResult* result, gpointer self);
  static void on_method_call(GDBusConnection* connection, const gchar* sender,
                             const gchar* object_path, const gchar* interface_name,
                             const gchar* method_name, GVariant* parameters,
                             GDBusMethodInvocation* invocation, gpointer self);

  void watch(GDBusConnection* connection);
  void schedule_reconnect();
  void reconnect();
  bool serve(GDBusConnection* connection);
  void leave_replacement();
  int handle_command_line(GVariant* parameters);

  GApplication* app_;
  std::string name_;
  std::string object_path_;
  GCancellable* cancellable_;
  GDBusConnection* first_ = nullptr;        // the connection GApplication registered on
  GDBusConnection* replacement_ = nullptr;  // the connection made after the first bus was lost
  guint actions_export_ = 0;
  guint object_registration_ = 0;
  guint name_ownership_ = 0;
  guint reconnect_source_ = 0;
};

}  // namespace vorn
