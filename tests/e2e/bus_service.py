"""A D-Bus service of the tests on the test's session bus, served from a thread of its own."""

import threading

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402


class BusService:
    """Owns `name` and serves `xml`'s interfaces at `path` until closed, on the session bus or on
    the bus at `address`; `more_objects` maps further paths to the XML of their interfaces.

    Subclasses answer calls in `_call` and properties in `_property`.
    """

    def __init__(self, name, path, xml, address=None, more_objects=None):
        self._name, self.path, self._address = name, path, address
        self._objects = {path: Gio.DBusNodeInfo.new_for_xml(xml).interfaces}
        for other, other_xml in (more_objects or {}).items():
            self._objects[other] = Gio.DBusNodeInfo.new_for_xml(other_xml).interfaces
        self._context = GLib.MainContext.new()
        self._loop = GLib.MainLoop.new(self._context, False)
        self._ready = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()
        if not self._ready.wait(10):
            raise TimeoutError(f"{name} did not start")

    def _run(self):
        self._context.push_thread_default()
        if self._address is None:
            self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        else:
            self.bus = Gio.DBusConnection.new_for_address_sync(
                self._address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
                | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        registrations = [self.bus.register_object(path, info, self._call, self._property, None)
                         for path, interfaces in self._objects.items() for info in interfaces]
        owner = Gio.bus_own_name_on_connection(self.bus, self._name, Gio.BusNameOwnerFlags.NONE,
                                               lambda *a: self._ready.set(), None)
        self._loop.run()
        Gio.bus_unown_name(owner)
        for registration in registrations:
            self.bus.unregister_object(registration)
        self._context.pop_thread_default()

    def _call(self, connection, sender, path, interface, method, parameters, invocation):
        raise NotImplementedError

    def _property(self, connection, sender, path, interface, name):
        return None

    def in_service_thread(self, action):
        """Runs `action` in the service's thread and waits for it."""
        done = threading.Event()

        def run():
            action()
            done.set()
            return False

        self._context.invoke_full(GLib.PRIORITY_DEFAULT, run)
        done.wait(10)

    def emit(self, interface, signal, parameters=None, path=None):
        self.in_service_thread(lambda: self.bus.emit_signal(None, path or self.path, interface, signal,
                                                            parameters))

    def close(self):
        self._context.invoke_full(GLib.PRIORITY_DEFAULT, lambda: self._loop.quit() or False)
        self._thread.join(10)
