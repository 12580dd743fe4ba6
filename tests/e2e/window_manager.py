"""A real window manager on the test display, and the window manager's view of windows.

Without one, Xvfb has no notion of a minimised or an active window. Openbox is small and starts at
once; `xdotool` asks it to minimise and activate, `xprop` reads the states it sets.
"""

import os
import subprocess
import sys
from pathlib import Path

from harness import wait_until

LAUNCHER = Path(__file__).resolve().parent / "desktop_launcher.py"


class _Exited(Exception):
    """The window manager process ended before it managed the display."""


def _x(*command):
    return subprocess.run(command, capture_output=True, text=True, timeout=30)


class WindowManager:
    def __init__(self, log):
        self._log = log
        self._process = None
        # Openbox gives up when it cannot take the display's window manager selection at once, which
        # happens while the X server still tears down the previous test's manager; it is started again
        # (taking the selection over) rather than failing the test that wanted it.
        for attempt in range(3):
            self._process = self._start(replace=attempt > 0)
            try:
                wait_until(self._ready, what="openbox")
                return
            except _Exited:
                continue
            except BaseException:
                self.close()  # a window manager left running would move the next tests' windows
                raise
        raise RuntimeError(f"openbox did not start:\n{Path(log).read_text(errors='replace')}")

    def _start(self, replace):
        with open(self._log, "ab") as out:
            return subprocess.Popen(["openbox", "--sm-disable"] + (["--replace"] if replace else []),
                                    stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)

    def _ready(self):
        if self._process.poll() is not None:
            raise _Exited()
        check = _x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK").stdout
        if "window id" not in check:
            return False
        # The property outlives a manager that was killed; only a live manager's check window counts.
        window = check.split("#")[-1].strip()
        return "_NET_SUPPORTING_WM_CHECK" in _x("xprop", "-id", window, "_NET_SUPPORTING_WM_CHECK").stdout

    def close(self):
        if self._process.poll() is None:
            self._process.terminate()
            self._process.wait(timeout=10)

    @staticmethod
    def window(title):
        """The one visible top-level window titled exactly `title`."""
        found = WindowManager.windows(title)
        assert len(found) == 1, f"windows titled {title!r}: {found}"
        return found[0]

    def focus(self, title="Vorn"):
        """Waits for the one visible window titled `title`, makes it active, and gives it."""
        found = wait_until(lambda: (lambda ids: ids if len(ids) == 1 else None)(self.windows(title)),
                           what=f"one window titled {title!r}")
        self.activate(found[0])
        return found[0]

    @staticmethod
    def windows(title):
        out = _x("xdotool", "search", "--onlyvisible", "--name", f"^{title}$").stdout
        return [int(line) for line in out.split()]

    @staticmethod
    def active():
        out = _x("xdotool", "getactivewindow").stdout.strip()
        return int(out) if out.isdigit() else None

    @staticmethod
    def minimised(window):
        return "_NET_WM_STATE_HIDDEN" in _x("xprop", "-id", str(window), "_NET_WM_STATE").stdout

    @staticmethod
    def minimise(window):
        assert _x("xdotool", "windowminimize", "--sync", str(window)).returncode == 0
        wait_until(lambda: WindowManager.minimised(window), what="the window to be minimised")

    @staticmethod
    def activate(window):
        assert _x("xdotool", "windowactivate", "--sync", str(window)).returncode == 0
        wait_until(lambda: WindowManager.active() == window, what="the window to be active")

    @staticmethod
    def press(*keys):
        """Types key combinations (xdotool names, e.g. "ctrl+plus") into the active window."""
        assert _x("xdotool", "key", "--clearmodifiers", *keys).returncode == 0

    def forward(self, window):
        """True once `window` is the active, un-minimised window."""
        return self.active() == window and not self.minimised(window)


def launch_from_desktop(desktop, entry, *uris):
    """Starts a desktop entry the way a desktop launcher does: through GIO with a launch context that
    hands the new process a startup id carrying the time of the launch."""
    return desktop.run(sys.executable, str(LAUNCHER), str(entry), *uris)


def cover_window(log):
    """A new window that takes the focus, as another application would."""
    with open(log, "ab") as out:
        return subprocess.Popen(["xmessage", "-title", "Cover", "another application"],
                                stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                env=dict(os.environ))
