"""The Wayland compositor of a test run under `tests/e2e/run --wayland` (a headless sway): its view of
the windows and the focus through `swaymsg`, keys typed through its virtual keyboard with `wtype`,
screenshots with `grim`.

It offers what `window_manager.WindowManager` offers on X11, with sway's container ids for window
ids, so that a test asking for the `window_manager` fixture runs on either display server. What
Wayland leaves to the compositor is the compositor's here too: a client cannot place its window,
minimise it from outside, or take the focus without a token the compositor made.
"""

import json
import os
import re
import subprocess
import sys

from harness import wait_until

WAYLAND = os.environ.get("VORN_E2E_DISPLAY") == "wayland"


# A line of a client's protocol trace (WAYLAND_DEBUG=1) asking for a surface's activation.
_ACTIVATE = re.compile(r'-> xdg_activation_v1@\d+\.activate\("([^"]*)", wl_surface@\d+\)')


def activation_requests(trace):
    """The tokens that the client whose protocol trace is the file `trace` activated surfaces with."""
    return _ACTIVATE.findall(trace.read_text(errors="replace")) if trace.exists() else []


def _run(*command):
    return subprocess.run(command, capture_output=True, text=True, timeout=30)


def tree():
    return json.loads(_run("swaymsg", "-r", "-t", "get_tree").stdout)


def client_windows():
    """Every client window of the tree (tiled or floating), as sway describes it."""
    found, queue = [], [tree()]
    while queue:
        node = queue.pop(0)
        if node.get("pid") is not None and node.get("type") in ("con", "floating_con"):
            found.append(node)
        queue.extend(node.get("nodes", []) + node.get("floating_nodes", []))
    return found


def node(window):
    """sway's description of the window with container id `window`, or None once it is gone."""
    return next((n for n in client_windows() if n["id"] == window), None)


def rect(window):
    """The place and size on the output of the window's own content (inside the border that sway
    draws), as the compositor set them."""
    found = node(window)
    outer, inner = found["rect"], found["window_rect"]
    return {"x": outer["x"] + inner["x"], "y": outer["y"] + inner["y"],
            "width": inner["width"], "height": inner["height"]}


def capture(window, image):
    """A screenshot of the window's area of the output into the file `image`."""
    area = rect(window)
    subprocess.run(["grim", "-g", f"{area['x']},{area['y']} {area['width']}x{area['height']}", str(image)],
                   check=True, timeout=30)
    return image


def _wtype_arguments(combination):
    """wtype's arguments for one xdotool-style key combination, e.g. "ctrl+shift+i"."""
    *modifiers, key = combination.split("+")
    key = {"shift": "Shift_L", "ctrl": "Control_L", "alt": "Alt_L"}.get(key, key)  # a modifier alone
    arguments = []
    for modifier in modifiers:
        arguments += ["-M", modifier]
    arguments += ["-k", key]
    for modifier in reversed(modifiers):
        arguments += ["-m", modifier]
    return arguments


class Compositor:
    """The `window_manager` fixture under Wayland: sway manages the windows of the whole run."""

    @staticmethod
    def windows(title):
        return [n["id"] for n in client_windows() if n.get("name") == title]

    @staticmethod
    def window(title):
        found = Compositor.windows(title)
        assert len(found) == 1, f"windows titled {title!r}: {found}"
        return found[0]

    @staticmethod
    def active():
        return next((n["id"] for n in client_windows() if n.get("focused")), None)

    @staticmethod
    def activate(window):
        """Moves the focus to `window`, as the user does by clicking it."""
        assert _run("swaymsg", f"[con_id={window}]", "focus").returncode == 0
        wait_until(lambda: Compositor.active() == window, what="the window to have the focus")

    def focus(self, title="Vorn"):
        found = wait_until(lambda: (lambda ids: ids if len(ids) == 1 else None)(self.windows(title)),
                           what=f"one window titled {title!r}")
        self.activate(found[0])
        return found[0]

    @staticmethod
    def press(*keys):
        """Types key combinations (xdotool names, e.g. "ctrl+plus") into the focused window.

        wtype gives each run a keymap of the keys it types, the last at the keymap's highest
        keycode, and GTK 3 on Wayland never looks a key up there: a shortcut on that key would
        never match. A Shift typed after the combination takes that place.
        """
        for combination in keys:
            command = ["wtype", *_wtype_arguments(combination), "-k", "Shift_L"]
            assert _run(*command).returncode == 0, combination

    @staticmethod
    def forward(window):
        return Compositor.active() == window

    def close(self):
        pass


COVER = """import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
window = Gtk.Window(title="Cover")
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
"""


def cover_window(log):
    """A new window that takes the focus, as another application would (sway focuses new windows)."""
    with open(log, "ab") as out:
        return subprocess.Popen([sys.executable, "-c", COVER], stdin=subprocess.DEVNULL, stdout=out,
                                stderr=subprocess.STDOUT, env=dict(os.environ))
