"""Right-clicks on the page's elements with the real pointer, in the window's own coordinates."""

import subprocess

from harness import poll


def _xdotool(*args):
    assert subprocess.run(["xdotool", *args], capture_output=True, timeout=30).returncode == 0, args


class PagePointer:
    """Maps page coordinates to the window's: the page reports where a first pointer move landed."""

    def __init__(self, session, window):
        self._session = session
        self._window = window
        session.execute("window.__pointer = null; addEventListener('mousemove', e => {"
                        " window.__pointer = [e.clientX, e.clientY]; }, true)")
        first, probe = (301, 301), (300, 300)
        _xdotool("mousemove", "--window", str(window), *map(str, first))
        seen = poll(lambda: session.execute("return window.__pointer"), until=bool)
        _xdotool("mousemove", "--window", str(window), *map(str, probe))
        moved = poll(lambda: session.execute("return window.__pointer"), until=lambda p: p != seen)
        assert moved != seen, "the page saw no pointer move"
        self._offset = (probe[0] - moved[0], probe[1] - moved[1])

    def _move_to(self, css, at=None):
        """To `at` (x, y) inside the element, or near its left end halfway down."""
        x, y = self._session.execute(
            "const r = document.querySelector(arguments[0]).getBoundingClientRect();"
            " const at = arguments[1];"
            " return at ? [Math.round(r.left + at[0]), Math.round(r.top + at[1])]"
            " : [Math.round(r.left + Math.min(r.width / 2, 20)), Math.round(r.top + r.height / 2)]",
            css, at)
        _xdotool("mousemove", "--window", str(self._window), str(x + self._offset[0]),
                 str(y + self._offset[1]))

    def right_click(self, css, at=None):
        self._move_to(css, at)
        _xdotool("click", "3")

    def click(self, css):
        self._move_to(css)
        _xdotool("click", "1")
