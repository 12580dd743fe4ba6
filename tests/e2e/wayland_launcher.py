"""A launcher window on the Wayland compositor: once it has the focus and takes a key press, it
starts a desktop entry through GDK's launch context, which asks the compositor for an activation
token bound to that key press and hands it to the new process as XDG_ACTIVATION_TOKEN, as a
desktop's launcher does.

    wayland_launcher.py ENTRY.desktop [URI...]
"""

import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gio, Gtk  # noqa: E402


def main():
    Gtk.init([])
    window = Gtk.Window(title="Launcher")

    def launch(_window, event):
        context = Gdk.Display.get_default().get_app_launch_context()
        context.set_timestamp(event.time)
        Gio.DesktopAppInfo.new_from_filename(sys.argv[1]).launch_uris(sys.argv[2:], context)
        Gtk.main_quit()
        return True

    window.connect("key-press-event", launch)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
