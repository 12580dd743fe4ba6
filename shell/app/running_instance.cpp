/*
 * Decides whether a start may go on alone by polling two signs of another instance: the lock and
 * the owner of the bus name. Each round tries the lock, then the bus, then the clock, and sleeps
 * if none settles it. A lock taken on the way stays with the caller's InstanceLock.
 */
#include "running_instance.hpp"

#include <gio/gio.h>

#include <thread>

#include "core/log_line.hpp"

namespace vorn {

namespace {

constexpr std::chrono::milliseconds kPollInterval{100};

bool name_has_owner(const std::string& name) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  // No bus counts as no owner, so the caller keeps polling until its deadline.
  if (bus == nullptr) return false;
  GVariant* answer = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1,
      nullptr, nullptr);
  gboolean owned = FALSE;
  if (answer != nullptr) {
    g_variant_get(answer, "(b)", &owned);
    g_variant_unref(answer);
  }
  g_object_unref(bus);
  return owned != FALSE;
}

}  // namespace

InstanceSearch wait_for_running_instance(InstanceLock& lock, const std::string& name,
                                         std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    // kUnavailable ends the search too: a lock file that cannot be used does not stop the start.
    if (lock.try_acquire() != InstanceLock::State::kHeldElsewhere) return InstanceSearch::kNone;
    if (name_has_owner(name)) return InstanceSearch::kOnBus;
    // Checked after both probes, so even a patience of zero gets one full look.
    if (std::chrono::steady_clock::now() >= deadline) return InstanceSearch::kUnreachable;
    std::this_thread::sleep_for(kPollInterval);
  }
}

void log_unreachable_instance(const std::vector<std::string>& arguments) {
  std::size_t links = 0;
  // Skips the program name; the arguments "vorn", "--quiet", "a", "b" give two links.
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i].rfind("--", 0) != 0) ++links;
  }
  static constexpr char kUnreachable[] =
      "Vorn is already running, but it cannot be reached over the session bus";
  if (links == 0) log_line(kUnreachable, ".");
  if (links == 1) log_line(kUnreachable, ": the link was not passed on.");
  if (links > 1) log_line(kUnreachable, ": the links were not passed on.");
}

}  // namespace vorn
