"""A stand-in desktop portal on the test's session bus that tells applications whether the
network is available, and says so again when a test changes it, as the desktop does when a
connection comes or goes. It resolves every proxy to a direct connection.

GIO asks it when the application runs with GTK_USE_PORTAL=1 and GIO_USE_NETWORK_MONITOR=portal
(see ENVIRONMENT)."""

import threading

from gi.repository import GLib

from bus_service import BusService

INTERFACE = """
<node>
  <interface name="org.freedesktop.portal.NetworkMonitor">
    <method name="GetAvailable"><arg type="b" direction="out"/></method>
    <method name="GetMetered"><arg type="b" direction="out"/></method>
    <method name="GetConnectivity"><arg type="u" direction="out"/></method>
    <method name="GetStatus"><arg type="a{sv}" direction="out"/></method>
    <method name="CanReach">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="b" direction="out"/>
    </method>
    <signal name="changed"/>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.portal.ProxyResolver">
    <method name="Lookup"><arg type="s" direction="in"/><arg type="as" direction="out"/></method>
    <property name="version" type="u" access="read"/>
  </interface>
</node>
"""
NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
MONITOR = "org.freedesktop.portal.NetworkMonitor"
FULL_CONNECTIVITY = 4

ENVIRONMENT = {"GTK_USE_PORTAL": "1", "GIO_USE_NETWORK_MONITOR": "portal"}


class NetworkPortal(BusService):
    def __init__(self):
        self._available = True
        self._lock = threading.Lock()
        super().__init__(NAME, PATH, INTERFACE)

    def _call(self, connection, sender, path, interface, method, parameters, invocation):
        with self._lock:
            available = self._available
        connectivity = FULL_CONNECTIVITY if available else 1
        answers = {
            "GetAvailable": GLib.Variant("(b)", (available,)),
            "GetMetered": GLib.Variant("(b)", (False,)),
            "GetConnectivity": GLib.Variant("(u)", (connectivity,)),
            "GetStatus": GLib.Variant("(a{sv})", ({"available": GLib.Variant("b", available),
                                                   "metered": GLib.Variant("b", False),
                                                   "connectivity": GLib.Variant("u", connectivity)},)),
            "CanReach": GLib.Variant("(b)", (available,)),
            "Lookup": GLib.Variant("(as)", (["direct://"],)),
        }
        invocation.return_value(answers[method])

    def _property(self, connection, sender, path, interface, name):
        return GLib.Variant("u", 3 if interface == MONITOR else 1)

    def set_available(self, available):
        with self._lock:
            self._available = available
        self.emit(MONITOR, "changed")
