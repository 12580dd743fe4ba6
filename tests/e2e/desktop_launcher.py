"""Launches a desktop entry with URIs as a desktop's launcher does: GIO with GDK's launch context,
timestamped now, so the started process gets DESKTOP_STARTUP_ID with the launch time.

    desktop_launcher.py ENTRY.desktop [URI...]
"""

import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("GdkX11", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GdkX11, Gio, Gtk  # noqa: E402


def main():
    Gtk.init([])
    # The X server's current time, as the click on a launcher would carry it.
    probe = Gtk.Window()
    probe.realize()
    now = GdkX11.x11_get_server_time(probe.get_window())
    context = Gdk.Display.get_default().get_app_launch_context()
    context.set_timestamp(now)
    entry = Gio.DesktopAppInfo.new_from_filename(sys.argv[1])
    entry.launch_uris(sys.argv[2:], context)


if __name__ == "__main__":
    main()
