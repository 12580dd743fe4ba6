#include "session_bus_keeper.hpp"

#include <algorithm>

namespace vorn {

namespace {

constexpr guint kReconnectIntervalMs = 1000;

// A command line handed over by another process. GApplication makes an object of its own
// private subclass for those; ours tells the same (g_application_command_line_get_is_remote).
GType forwarded_command_line_type() {
  static const GType kType = g_type_register_static_simple(
      G_TYPE_APPLICATION_COMMAND_LINE, "VornForwardedCommandLine",
      sizeof(GApplicationCommandLineClass), nullptr, sizeof(GApplicationCommandLine), nullptr,
      static_cast<GTypeFlags>(0));
  return kType;
}

// The part of GApplication's own interface that a second start calls: it checks that the
// instance is there by reading its actions (org.gtk.Actions, exported separately), then hands
// over its command line.
constexpr const char* kApplicationInterface = R"(
<node>
  <interface name='org.gtk.Application'>
    <method name='CommandLine'>
      <arg type='o' name='path' direction='in'/>
      <arg type='aay' name='arguments' direction='in'/>
      <arg type='a{sv}' name='platform-data' direction='in'/>
      <arg type='i' name='exit-status' direction='out'/>
    </method>
  </interface>
</node>)";

GDBusInterfaceInfo* application_interface() {
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kApplicationInterface, nullptr);
  return node->interfaces[0];
}

// GApplication's object path for an application identifier: "com.vorn.app" -> "/com/vorn/app".
std::string object_path_for(std::string identifier) {
  std::replace(identifier.begin(), identifier.end(), '.', '/');
  std::replace(identifier.begin(), identifier.end(), '-', '_');
  return "/" + identifier;
}

}  // namespace

SessionBusKeeper::SessionBusKeeper(GApplication* app)
    : app_(app),
      name_(g_application_get_application_id(app)),
      object_path_(object_path_for(name_)),
      cancellable_(g_cancellable_new()) {
  GDBusConnection* connection = g_application_get_dbus_connection(app_);
  if (connection != nullptr && !g_dbus_connection_is_closed(connection)) {
    // GLib's shared session-bus connection ends the process when the bus goes away, unless told
    // otherwise.
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    first_ = G_DBUS_CONNECTION(g_object_ref(connection));
    g_signal_connect(first_, "closed", G_CALLBACK(on_closed), this);
  } else {
    schedule_reconnect();
  }
}

SessionBusKeeper::~SessionBusKeeper() {
  g_cancellable_cancel(cancellable_);
  g_object_unref(cancellable_);
  if (reconnect_source_ != 0) g_source_remove(reconnect_source_);
  leave_replacement();
  if (first_ != nullptr) {
    g_signal_handlers_disconnect_by_data(first_, this);
    g_object_unref(first_);
  }
}

void SessionBusKeeper::on_closed(const GDBusConnection* connection,
                                 gboolean /*remote_peer_vanished*/, GError* /*error*/,
                                 gpointer data) {
  auto* self = static_cast<SessionBusKeeper*>(data);
  if (connection == self->replacement_) self->leave_replacement();
  self->schedule_reconnect();
}

void SessionBusKeeper::schedule_reconnect() {
  if (reconnect_source_ != 0) return;
  reconnect_source_ = g_timeout_add(
      kReconnectIntervalMs,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<SessionBusKeeper*>(data);
        self->reconnect_source_ = 0;
        self->reconnect();
        return G_SOURCE_REMOVE;
      },
      this);
}

void SessionBusKeeper::reconnect() {
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, cancellable_, &error);
  if (address == nullptr) {
    g_clear_error(&error);
    schedule_reconnect();
    return;
  }
  // A connection of our own: GLib keeps handing out its closed shared one while anything still
  // holds it, and GApplication does.
  g_dbus_connection_new_for_address(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, cancellable_, on_connected, this);
  g_free(address);
}

void SessionBusKeeper::on_connected(GObject* /*source*/, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GDBusConnection* connection = g_dbus_connection_new_for_address_finish(result, &error);
  if (connection == nullptr) {
    const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    g_error_free(error);
    if (!cancelled) static_cast<SessionBusKeeper*>(data)->schedule_reconnect();
    return;
  }
  auto* self = static_cast<SessionBusKeeper*>(data);
  if (!self->serve(connection)) {
    self->leave_replacement();
    self->schedule_reconnect();
  }
}

bool SessionBusKeeper::serve(GDBusConnection* connection) {
  replacement_ = connection;
  g_dbus_connection_set_exit_on_close(connection, FALSE);
  g_signal_connect(connection, "closed", G_CALLBACK(on_closed), this);
  if (g_dbus_connection_is_closed(connection)) return false;

  static const GDBusInterfaceVTable kVtable{on_method_call, nullptr, nullptr, {}};
  actions_export_ = g_dbus_connection_export_action_group(connection, object_path_.c_str(),
                                                          G_ACTION_GROUP(app_), nullptr);
  object_registration_ = g_dbus_connection_register_object(
      connection, object_path_.c_str(), application_interface(), &kVtable, this, nullptr, nullptr);
  if (actions_export_ == 0 || object_registration_ == 0) return false;
  // Queued if someone holds the name: it comes to us when they let go.
  name_ownership_ = g_bus_own_name_on_connection(
      connection, name_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr, nullptr, nullptr);
  return true;
}

void SessionBusKeeper::leave_replacement() {
  if (replacement_ == nullptr) return;
  if (name_ownership_ != 0) g_bus_unown_name(name_ownership_);
  if (object_registration_ != 0) {
    g_dbus_connection_unregister_object(replacement_, object_registration_);
  }
  if (actions_export_ != 0) g_dbus_connection_unexport_action_group(replacement_, actions_export_);
  name_ownership_ = object_registration_ = actions_export_ = 0;
  g_signal_handlers_disconnect_by_data(replacement_, this);
  g_object_unref(replacement_);
  replacement_ = nullptr;
}

void SessionBusKeeper::on_method_call(GDBusConnection* /*connection*/, const gchar* /*sender*/,
                                      const gchar* /*object_path*/, const gchar* /*interface_name*/,
                                      const gchar* method_name, GVariant* parameters,
                                      GDBusMethodInvocation* invocation, gpointer data) {
  auto* self = static_cast<SessionBusKeeper*>(data);
  if (g_strcmp0(method_name, "CommandLine") != 0) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                          "Unknown method");
    return;
  }
  const int status = self->handle_command_line(parameters);
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(i)", status));
}

// Emits the application's "command-line" signal, as GApplication does for a command line that a
// second start hands over.
int SessionBusKeeper::handle_command_line(GVariant* parameters) {
  GVariant* arguments = g_variant_get_child_value(parameters, 1);
  GVariant* platform_data = g_variant_get_child_value(parameters, 2);
  auto* command_line =
      G_APPLICATION_COMMAND_LINE(g_object_new(forwarded_command_line_type(), "arguments", arguments,
                                              "platform-data", platform_data, nullptr));
  GApplicationClass* application_class = G_APPLICATION_GET_CLASS(app_);
  application_class->before_emit(app_, platform_data);
  int status = 0;
  g_signal_emit_by_name(app_, "command-line", command_line, &status);
  application_class->after_emit(app_, platform_data);
  g_object_unref(command_line);
  g_variant_unref(platform_data);
  g_variant_unref(arguments);
  return status;
}

}  // namespace vorn
