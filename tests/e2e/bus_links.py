"""Hands links to the running app the way a second start does, straight over the session bus.

A second start is bound by the kernel's limit on one argument (128 KiB); any program on the bus
can send longer links than that, so the app must cope with them too.
"""

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

APPLICATION_ID = "com.vorn.app"
OBJECT_PATH = "/com/vorn/app"


def deliver(*links, timeout_ms=60000):
    """Sends one command line of raw `links` (bytes) to the running app and gives its exit status."""
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    # Byte strings are built from whole buffers: element by element a megabyte takes seconds.
    arguments = GLib.Variant.new_array(GLib.VariantType.new("ay"), [
        GLib.Variant.new_from_bytes(GLib.VariantType.new("ay"), GLib.Bytes.new(bytes(raw) + b"\0"), True)
        for raw in (b"vorn", *links)])
    parameters = GLib.Variant.new_tuple(GLib.Variant.new_object_path("/org/vorn/e2e/CommandLine"),
                                        arguments, GLib.Variant("a{sv}", {}))
    answer = bus.call_sync(APPLICATION_ID, OBJECT_PATH, "org.gtk.Application", "CommandLine",
                           parameters, GLib.VariantType.new("(i)"), Gio.DBusCallFlags.NONE,
                           timeout_ms, None)
    return answer.unpack()[0]
