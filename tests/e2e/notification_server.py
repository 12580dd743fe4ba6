"""A stand-in desktop notification server (org.freedesktop.Notifications) on the test's session
bus: it records every notification it is asked to show and can activate one, as a click on the
notification's bubble does."""

import threading

from gi.repository import GLib

from bus_service import BusService

INTERFACE = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
</node>
"""
PATH = "/org/freedesktop/Notifications"
NAME = "org.freedesktop.Notifications"


class NotificationServer(BusService):
    def __init__(self):
        self.shown = []  # dicts: id, app_name, icon, summary, body, actions, hints
        self.closed = []
        self._lock = threading.Lock()
        super().__init__(NAME, PATH, INTERFACE)

    def _call(self, connection, sender, path, interface, method, parameters, invocation):
        if method == "Notify":
            app_name, replaces, icon, summary, body, actions, hints, _ = parameters.unpack()
            with self._lock:
                number = replaces or len(self.shown) + 1
                self.shown.append({"id": number, "app_name": app_name, "icon": icon, "summary": summary,
                                   "body": body, "actions": actions, "hints": hints})
            invocation.return_value(GLib.Variant("(u)", (number,)))
        elif method == "CloseNotification":
            with self._lock:
                self.closed.append(parameters.unpack()[0])
            invocation.return_value(None)
        elif method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["actions", "body"],)))
        else:
            invocation.return_value(GLib.Variant("(ssss)", ("stand-in", "vorn-tests", "1", "1.2")))

    def notifications(self):
        with self._lock:
            return list(self.shown)

    def activate(self, number, action="default"):
        """Emits ActionInvoked for notification `number`, as a click on it does."""
        self.emit(NAME, "ActionInvoked", GLib.Variant("(us)", (number, action)))
